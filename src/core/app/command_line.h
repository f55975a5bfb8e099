#pragma once

#include <QString>
#include <QStringList>

namespace twiglore {

/// Finds the data folder for this run: `--data-dir DIR` or `--data-dir=DIR` among `arguments`
/// (which loses those entries), else `TWIGLORE_DATA_DIR`, else empty (the documents folder).
/// A `--data-dir` without a folder sets `*error`.
QString takeDataDirectory(QStringList &arguments, QString *error);

} // namespace twiglore
