#include "command_line.h"

#include <QDir>

namespace twiglore {

QString takeDataDirectory(QStringList &arguments, QString *error)
{
    QString directory;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--data-dir")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                if (error)
                    *error = QStringLiteral("--data-dir needs a folder");
                return {};
            }
            directory = arguments.at(i + 1);
            arguments.remove(i, 2);
            break;
        }
        if (arg.startsWith(QLatin1String("--data-dir="))) {
            directory = arg.mid(11);
            arguments.remove(i);
            break;
        }
    }
    if (directory.isEmpty())
        directory = qEnvironmentVariable("TWIGLORE_DATA_DIR");
    return directory.isEmpty() ? QString() : QDir(directory).absolutePath();
}

} // namespace twiglore
