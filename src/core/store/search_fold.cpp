#include "search_fold.h"

#include <unordered_map>

#include <QList>

namespace twiglore {

namespace {

bool isCombiningMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Letters with a stroke or a bar carry no combining mark in Unicode, yet a reader takes them for
// their base letter as readily as é for e.
char32_t baseLetter(char32_t c)
{
    switch (c) {
    case 0x0142: return U'l'; // ł
    case 0x00F8: return U'o'; // ø
    case 0x0111: return U'd'; // đ
    case 0x0127: return U'h'; // ħ
    case 0x0167: return U't'; // ŧ
    case 0x0131: return U'i'; // dotless ı
    case 0x0180: return U'b'; // ƀ
    case 0x01B6: return U'z'; // ƶ
    default: return c;
    }
}

// The folded form of one code point above ASCII, worked out once per thread and code point.
const QString &foldedPoint(char32_t c)
{
    thread_local std::unordered_map<char32_t, QString> known;
    const auto found = known.find(c);
    if (found != known.end())
        return found->second;
    const QString decomposed =
        QString::fromUcs4(&c, 1).toCaseFolded().normalized(QString::NormalizationForm_D);
    QString folded;
    for (const char32_t part : decomposed.toUcs4()) {
        if (isCombiningMark(part))
            continue;
        if (part == 0x00DF) { // ß (ẞ folds to it)
            folded += QStringLiteral("ss");
            continue;
        }
        const char32_t base = baseLetter(part);
        folded += QString::fromUcs4(&base, 1);
    }
    return known.emplace(c, std::move(folded)).first->second;
}

// Hands each code point of `text` and its folded form to `visit(start, end, folded)`; ASCII takes
// the short way.
template <typename Visit>
void foldEach(QStringView text, Visit &&visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            const char16_t lower = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
            visit(i, i + 1, QStringView(&lower, 1));
            ++i;
            continue;
        }
        char32_t point = unit;
        qsizetype next = i + 1;
        if (QChar::isHighSurrogate(unit) && next < size && text[next].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(unit, text[next].unicode());
            ++next;
        }
        visit(i, next, QStringView(foldedPoint(point)));
        i = next;
    }
}

} // namespace

QString foldForSearch(QStringView text)
{
    // Most texts are plain ASCII: lower-casing A-Z is all their folding.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString folded = text.toString();
        for (QChar &c : folded)
            if (c.unicode() >= u'A' && c.unicode() <= u'Z')
                c = QChar(char16_t(c.unicode() + 32));
        return folded;
    }
    QString folded;
    folded.reserve(text.size());
    foldEach(text, [&](qsizetype, qsizetype, QStringView piece) { folded.append(piece); });
    return folded;
}

FoldedText foldKeepingOrigins(QStringView text)
{
    FoldedText result;
    result.text.reserve(text.size());
    result.from.reserve(text.size());
    result.to.reserve(text.size());
    foldEach(text, [&](qsizetype start, qsizetype end, QStringView piece) {
        if (piece.isEmpty()) {
            // A dropped mark belongs to the character before it.
            if (!result.to.empty() && result.to.back() == start) {
                const qsizetype owner = result.from.back();
                for (qsizetype k = qsizetype(result.to.size()) - 1; k >= 0 && result.from[k] == owner; --k)
                    result.to[k] = end;
            }
            return;
        }
        result.text.append(piece);
        for (qsizetype k = 0; k < piece.size(); ++k) {
            result.from.push_back(start);
            result.to.push_back(end);
        }
    });
    return result;
}

bool isWordCharBeyondAscii(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

bool isTypoWord(QStringView word)
{
    if (word.size() < kShortestWord || word.size() > kLongestWord)
        return false;
    for (const QChar c : word)
        if (c.isDigit())
            return false;
    return true;
}

} // namespace twiglore
