// Web addresses in page text: what counts as an address, which addresses may be opened, and the
// underlining in a real text field.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "screens/hyperlink_text_controller.h"
#include "screens/hyperlinks.h"

using namespace twiglore;
using namespace Qt::StringLiterals;

// Checks address recognition in three layers: the text search in hyperlinks::findUrls and
// findSpans, the decision of openableUrl, and the formats HyperlinkTextController puts on a live
// TextEdit. The first and third checks are table-driven: a function ending in _data fills rows and
// the test of the same name runs once per row. The span test and the text field test pin exact
// positions, so a change to how trailing punctuation is cut shows up there as well as in the
// table.
class TestHyperlinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findUrls_data();
    void findUrls();
    void spansMatchTexts();
    void openableUrl_data();
    void openableUrl();
    void underlinesAddressesInATextField();
};

void TestHyperlinks::findUrls_data()
{
    // The column names must match the names given to QFETCH in findUrls(), which looks the values
    // up by these strings at run time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Named because the character is invisible in source; written straight into a row it could be
    // lost without anyone noticing.
    const QString zwsp = QStringLiteral("\u200B");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no address") << u"just words, www.example.com and example.com"_s << QStringList();
    QTest::newRow("other scheme") << u"get ftp://files.example.com/a.zip now"_s << QStringList();
    QTest::newRow("scheme only") << u"http:// and https://"_s << QStringList();
    QTest::newRow("whole text") << u"https://example.com/path?q=1&r=2#top"_s
                                << QStringList{u"https://example.com/path?q=1&r=2#top"_s};
    QTest::newRow("period at end of text") << u"See http://example.com."_s << QStringList{u"http://example.com"_s};
    QTest::newRow("period before blank") << u"See http://example.com. Then more"_s
                                         << QStringList{u"http://example.com"_s};
    QTest::newRow("period before line break") << u"See http://example.com.\nNext line"_s
                                              << QStringList{u"http://example.com"_s};
    QTest::newRow("period before final line break") << u"See http://example.com.\n"_s
                                                    << QStringList{u"http://example.com"_s};
    QTest::newRow("comma, question and exclamation") << u"http://a.org, http://b.org? http://c.org!"_s
                                                     << QStringList{u"http://a.org"_s, u"http://b.org"_s,
                                                                    u"http://c.org"_s};
    QTest::newRow("in parentheses before blank") << u"(see http://example.com) more"_s
                                                 << QStringList{u"http://example.com"_s};
    // At most one closing mark is dropped. Here the period goes and the parenthesis before it
    // stays in the address, unlike the row above, where the parenthesis is itself the last mark
    // before the blank.
    QTest::newRow("parenthesis and period at end") << u"(see http://example.com)."_s
                                                   << QStringList{u"http://example.com)"_s};
    QTest::newRow("two marks before blank keep one") << u"wow http://example.com!! yes"_s
                                                     << QStringList{u"http://example.com!"_s};
    // Marks are cut at the end of an address alone. Between other characters the same period,
    // comma, semicolon and brackets belong to it.
    QTest::newRow("punctuation inside stays") << u"http://example.com/a.b,c;d:e!f?g(h)i end"_s
                                              << QStringList{u"http://example.com/a.b,c;d:e!f?g(h)i"_s};
    QTest::newRow("capitals, scheme included") << u"Visit HTTPS://EXAMPLE.COM/DOCS today"_s
                                               << QStringList{u"HTTPS://EXAMPLE.COM/DOCS"_s};
    QTest::newRow("mixed-case scheme") << u"HtTp://Example.com"_s << QStringList{u"HtTp://Example.com"_s};
    QTest::newRow("zero-width space ends it") << (u"http://example.com"_s + zwsp + u"tail"_s)
                                              << QStringList{u"http://example.com"_s};
    QTest::newRow("angle brackets") << u"<http://example.com/x>"_s << QStringList{u"http://example.com/x"_s};
    QTest::newRow("double quotes") << u"href=\"https://example.com/\" ok"_s
                                   << QStringList{u"https://example.com/"_s};
    QTest::newRow("duplicates kept in order") << u"http://a.com then http://b.com and http://a.com"_s
                                              << QStringList{u"http://a.com"_s, u"http://b.com"_s,
                                                             u"http://a.com"_s};
    QTest::newRow("one per line") << u"first http://x.org\nhttps://y.org/p\n\nlast"_s
                                  << QStringList{u"http://x.org"_s, u"https://y.org/p"_s};
    // No word boundary is needed before the scheme, so the match starts in the middle of
    // "seehttp".
    QTest::newRow("glued to a word before") << u"seehttp://example.com"_s << QStringList{u"http://example.com"_s};
    QTest::newRow("tab after") << u"http://example.com\tnext"_s << QStringList{u"http://example.com"_s};
}

void TestHyperlinks::findUrls()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(hyperlinks::findUrls(text), expected);
}

void TestHyperlinks::spansMatchTexts()
{
    const QString text = u"a http://x.org. b (https://y.org/q) c"_s;
    const QList<hyperlinks::Span> spans = hyperlinks::findSpans(text);
    // A failed QCOMPARE leaves the test function, so the indexing below cannot run past the end of
    // the list.
    QCOMPARE(spans.size(), 2);
    QCOMPARE(spans[0], (hyperlinks::Span{2, 12}));
    QCOMPARE(text.mid(spans[1].start, spans[1].length), u"https://y.org/q"_s);
}

void TestHyperlinks::openableUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");

    QTest::newRow("http") << u"http://example.com"_s << true;
    QTest::newRow("https with path") << u"https://example.com/a?b=c"_s << true;
    QTest::newRow("capital scheme") << u"HTTPS://EXAMPLE.COM"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("custom scheme") << u"myapp://do-something"_s << false;
    // The scheme alone does not make an address openable: http is allowed, but with no host there
    // is nothing to open.
    QTest::newRow("no host") << u"http://"_s << false;
    QTest::newRow("not an address") << u"hello there"_s << false;
}

void TestHyperlinks::openableUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, openable);
    const std::optional<QUrl> url = hyperlinks::openableUrl(address);
    QCOMPARE(url.has_value(), openable);
    if (url)
        QVERIFY(url->scheme() == u"http"_s || url->scheme() == u"https"_s);
}

namespace {

// The character formats the highlighter put on a block: (start, length, underlined, colour).
struct Run
{
    // Counted from the start of the block, not of the document, so an address on the second line
    // starts from 0 again.
    int start;
    int length;
    bool underlined;
    QColor color;
};

QList<Run> runsOf(const QTextBlock &block)
{
    QList<Run> runs;
    // These are the layout's extra formats, which change how a block is drawn without touching the
    // document's own text or character formats. An empty list therefore means the block is drawn
    // plain.
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        runs.append({range.start, range.length, range.format.fontUnderline(), range.format.foreground().color()});
    return runs;
}

} // namespace

void TestHyperlinks::underlinesAddressesInATextField()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The doubled backslash leaves \n for QML to turn into a line break, which gives the document
    // two blocks: one with an address and one without.
    component.setData("import QtQuick\nTextEdit { text: \"go to http://example.com. now\\nplain line\" }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *document = object->property("textDocument").value<QQuickTextDocument *>();
    QVERIFY(document);

    // Declared after the engine and the text field, so it is destroyed before them and the
    // document outlives the controller.
    HyperlinkTextController controller;
    controller.setLinkColor(QColor(u"#3355aa"_s));
    controller.setDocument(document);

    QTextDocument *doc = document->textDocument();
    // Read without returning to the event loop, so the formats must be in place by the time
    // setDocument() returns. The same holds after setLinksEnabled() and after the new text below.
    QList<Run> first = runsOf(doc->firstBlock());
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].start, 6);
    QCOMPARE(first[0].length, 18);
    QVERIFY(first[0].underlined);
    QCOMPARE(first[0].color, QColor(u"#3355aa"_s));
    QVERIFY(runsOf(doc->lastBlock()).isEmpty());

    // Off: the same text, drawn plain.
    controller.setLinksEnabled(false);
    QVERIFY(runsOf(doc->firstBlock()).isEmpty());
    // Switching the links off may change the drawing but not the text, period and line break
    // included.
    QCOMPARE(doc->toPlainText(), u"go to http://example.com. now\nplain line"_s);

    // On again, and an address typed later is picked up.
    controller.setLinksEnabled(true);
    object->setProperty("text", u"plain\nsee https://b.org"_s);
    QCOMPARE(runsOf(doc->firstBlock()).size(), 0);
    first = runsOf(doc->lastBlock());
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].start, 4);
    QCOMPARE(first[0].length, 13);
}

// A TextEdit needs a GUI application object, which QTEST_MAIN creates before the tests run.
QTEST_MAIN(TestHyperlinks)
#include "test_hyperlinks.moc"
