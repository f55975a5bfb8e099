/*
 * Turns a command's argument list into values through readers registered beforehand. Each argument
 * is tried as an option with a value, then as a flag, and last as a plain argument. Results go
 * through pointers and callbacks into the caller's variables, which must outlive the reading and
 * keep what was set before a refusal.
 */
#include "cli_options.h"

#include <algorithm>

namespace twiglore::cli {

std::optional<qint64> parseNodeId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // toLongLong accepts a leading plus, so that is refused separately: "12" gives 12, while
    // "+12", "0" and "-3" give nothing.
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
        // The index is already past the value: with the name at 2 it is now 4, and args[3] is
        // returned. The value is taken even when it starts with two dashes.
        return args.at(*index - 1);
    }
    // The equals sign in the comparison keeps --formats from matching --format. "--format=" yields
    // an empty text, not a missing one, and the reader judges it.
    if (arg.startsWith(name + QLatin1Char('='))) {
        ++*index;
        return arg.mid(name.size() + 1);
    }
    return std::nullopt;
}

void OptionReader::value(const QString &name, const QString &missing, Reader read)
{
    m_values.push_back({name, missing, std::move(read)});
}

void OptionReader::flag(const QString &name, bool *set)
{
    m_flags.emplace_back(name, set);
}

void OptionReader::plain(Reader read)
{
    m_plain = std::move(read);
}

void OptionReader::nodeId(const QString &name, std::optional<qint64> *id)
{
    value(name, name + QStringLiteral(" needs a node id"), [id](const QString &text) -> std::optional<QString> {
        *id = parseNodeId(text);
        if (!*id)
            return QStringLiteral("Not a node id: ") + text;
        return std::nullopt;
    });
}

bool OptionReader::read(const QStringList &args, QTextStream &err) const
{
    const auto refuse = [&err](const QString &why) {
        err << why << Qt::endl;
        return false;
    };
    for (qsizetype i = 0; i < args.size();) {
        bool taken = false;
        for (const Valued &option : m_values) {
            bool missing = false;
            // The index stays put when the option does not match, so the next option and the code
            // below see the same argument.
            const std::optional<QString> text = takeOptionValue(args, &i, option.name, &missing);
            if (missing)
                return refuse(option.missing);
            if (!text)
                continue;
            if (const std::optional<QString> why = option.read(*text))
                return refuse(*why);
            taken = true;
            break;
        }
        if (taken)
            continue;
        const QString &arg = args.at(i++);
        const auto flag = std::find_if(m_flags.begin(), m_flags.end(), [&arg](const auto &f) { return f.first == arg; });
        if (flag != m_flags.end()) {
            *flag->second = true;
        } else if (arg.startsWith(QLatin1String("--")) || !m_plain) {
            // Only two dashes mark an option, so "-" goes on to the plain reader if there is one.
            return refuse(QStringLiteral("Unknown option: ") + arg);
        } else if (const std::optional<QString> why = m_plain(arg)) {
            return refuse(*why);
        }
    }
    return true;
}

} // namespace twiglore::cli
