/*
 * Parses node ids and option values for the command loops, reporting failure through empty
 * optionals so that each command words its own message.
 */
#include "cli_options.h"

namespace twiglore::cli {

std::optional<qint64> parseNodeId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // toLongLong accepts "+5" as 5, so the sign has to be refused on the text itself.
    if (!ok || id <= 0 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return id;
}

std::optional<QString> takeOptionValue(const QStringList &args, qsizetype *index, const QString &name, bool *missing)
{
    const QString &arg = args.at(*index);
    if (arg == name) {
        if (*index + 1 >= args.size()) {
            *missing = true;
            ++*index;
            return std::nullopt;
        }
        *index += 2;
        // Taken as it stands, even when it begins with "--".
        return args.at(*index - 1);
    }
    if (arg.startsWith(name + QLatin1Char('='))) {
        ++*index;
        // For `--format=md` the name has 8 characters, so the value starts at 9. `--format=`
        // yields an empty string, not a missing value.
        return arg.mid(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace twiglore::cli
