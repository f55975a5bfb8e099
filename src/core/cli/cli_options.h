#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace twiglore::cli {

/// A node id given on the command line: a positive decimal integer, nothing otherwise.
std::optional<qint64> parseNodeId(const QString &text);

/// Takes the value of `--name VALUE` or `--name=VALUE` at `args[*index]`, advancing `*index` past
/// what it used. Nothing when that argument is not this option; `*missing` is set when the option
/// is there but its value is not.
std::optional<QString> takeOptionValue(const QStringList &args, qsizetype *index, const QString &name, bool *missing);

} // namespace twiglore::cli
