#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace twiglore::cli {

/// A node id given on the command line: a positive decimal integer, nothing otherwise.
std::optional<qint64> parseNodeId(const QString &text);

/// Takes the value of `--name VALUE` or `--name=VALUE` at `args[*index]`, advancing `*index` past
/// what it used. Nothing when that argument is not this option; `*missing` is set when the option
/// is there but its value is not.
std::optional<QString> takeOptionValue(const QStringList &args, qsizetype *index, const QString &name, bool *missing);

/// Reads a command's arguments: options with a value (`--name VALUE` or `--name=VALUE`), flags
/// and plain arguments, in any order. Each reader takes its text and returns why it refuses it, or
/// nothing; the first refusal (or an unknown option, or a missing value) is written to the error
/// stream and ends the reading, so the command changes nothing and exits with 2.
class OptionReader
{
public:
    using Reader = std::function<std::optional<QString>(const QString &text)>;

    /// `--name VALUE`; `missing` is what is said when the value is not there.
    void value(const QString &name, const QString &missing, Reader read);
    void flag(const QString &name, bool *set);
    /// Every argument that is not an option.
    void plain(Reader read);
    /// `--name ID`: a node id, "Not a node id: …" otherwise.
    void nodeId(const QString &name, std::optional<qint64> *id);

    /// False when an argument was refused; the reason is on `err`.
    bool read(const QStringList &args, QTextStream &err) const;

private:
    struct Valued
    {
        QString name;
        QString missing;
        Reader read;
    };
    std::vector<Valued> m_values;
    std::vector<std::pair<QString, bool *>> m_flags;
    Reader m_plain;
};

} // namespace twiglore::cli
