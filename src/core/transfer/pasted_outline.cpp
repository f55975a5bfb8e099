#include "pasted_outline.h"

#include <QRegularExpression>
#include <QStringList>

namespace twiglore {

namespace {

constexpr int kTabWidth = 4;

/// Columns of leading blanks, and where the text after them starts.
std::pair<int, qsizetype> indentationOf(const QString &line)
{
    int columns = 0;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' ') || c == QChar(0x00A0))
            ++columns;
        else if (c == QLatin1Char('\t'))
            columns += kTabWidth - columns % kTabWidth;
        else
            break;
    }
    return {columns, i};
}

} // namespace

std::vector<PastedLine> parsePastedOutline(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("^(?:[-*+]|[0-9]{1,9}[.)])(?:\\s+|$)"));
    static const QRegularExpression task(QStringLiteral("^\\[([ xX])\\](?:\\s+|$)"));

    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    std::vector<PastedLine> lines;
    // Indentation of the open levels, outermost first; the last is the level of the previous line.
    std::vector<int> levels;
    for (const QString &raw : normalized.split(QLatin1Char('\n'))) {
        if (raw.trimmed().isEmpty())
            continue;
        const auto [columns, start] = indentationOf(raw);
        while (!levels.empty() && levels.back() > columns)
            levels.pop_back();
        // Deeper than the level it is under (or the first of all): a new level; ragged lines, which
        // fall between two levels, end up one below the shallower one.
        if (levels.empty() || levels.back() < columns)
            levels.push_back(columns);

        PastedLine line;
        line.depth = int(levels.size()) - 1;
        QString rest = raw.mid(start);
        if (const auto m = marker.match(rest); m.hasMatch())
            rest = rest.mid(m.capturedLength());
        if (const auto m = task.match(rest); m.hasMatch()) {
            line.isTask = true;
            line.completed = m.captured(1) != QLatin1String(" ");
            rest = rest.mid(m.capturedLength());
        }
        line.title = rest.trimmed();
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace twiglore
