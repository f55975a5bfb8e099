/*
 * Draws the addresses of a text document through a syntax highlighter and keeps one proportional
 * line height on its blocks. The setters drop unchanged values, store new ones and then push them
 * on: link settings go to the highlighter at once, while line height waits for a zero-delay timer.
 * Edits to the document come back through `contentsChange` and schedule another pass, so new
 * paragraphs get the same height. A pass leaves matching blocks alone, which is what stops it from
 * triggering itself forever.
 */
#include "hyperlink_text_controller.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "hyperlinks.h"

namespace twiglore {

/// Formats one block at a time. Addresses never span blocks (a line break ends them), and the end
/// of a block ends an address exactly as the line break after it would, so per-block matching
/// finds the same addresses as matching the whole text.
class HyperlinkHighlighter : public QSyntaxHighlighter
{
public:
    explicit HyperlinkHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

    void setStyle(bool enabled, const QColor &color)
    {
        // `rehighlight` runs over the whole document, so an unchanged style must not reach it.
        if (enabled == m_enabled && color == m_color)
            return;
        m_enabled = enabled;
        m_color = color;
        rehighlight();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // Setting no format is enough to turn links off, because the base class drops a block's
        // old highlighting before it applies the new.
        if (!m_enabled)
            return;
        QTextCharFormat format;
        format.setForeground(m_color);
        format.setFontUnderline(true);
        format.setUnderlineColor(m_color);
        for (const hyperlinks::Span &span : hyperlinks::findSpans(text))
            setFormat(int(span.start), int(span.length), format);
    }

private:
    bool m_enabled = false;
    QColor m_color;
};

HyperlinkTextController::HyperlinkTextController(QObject *parent) : QObject(parent) {}

HyperlinkTextController::~HyperlinkTextController()
{
    // The document is the highlighter's parent and may have deleted it already; the QPointer is
    // null then and the delete does nothing.
    delete m_highlighter.data();
}

void HyperlinkTextController::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    // The old highlighter and connection go before `m_document` changes, since the old document
    // can't be reached afterwards.
    delete m_highlighter.data();
    if (m_document && m_document->textDocument())
        disconnect(m_document->textDocument(), nullptr, this, nullptr);
    m_document = document;
    if (m_document && m_document->textDocument()) {
        m_highlighter = new HyperlinkHighlighter(m_document->textDocument());
        connect(m_document->textDocument(), &QTextDocument::contentsChange, this,
                &HyperlinkTextController::scheduleLineHeight);
    }
    restyle();
    scheduleLineHeight();
    Q_EMIT documentChanged();
}

void HyperlinkTextController::setLineHeight(double factor)
{
    if (qFuzzyCompare(factor, m_lineHeight))
        return;
    m_lineHeight = factor;
    scheduleLineHeight();
    Q_EMIT lineHeightChanged();
}

void HyperlinkTextController::scheduleLineHeight()
{
    // The flag folds a burst of edits into one pass: ten changes before the timer fires still
    // start a single timer. A factor of 0 schedules nothing and leaves heights already set in
    // place.
    if (m_lineHeightPending || m_lineHeight <= 0)
        return;
    // Not inside the change notification: the document is still settling there.
    m_lineHeightPending = true;
    QTimer::singleShot(0, this, &HyperlinkTextController::applyLineHeight);
}

void HyperlinkTextController::applyLineHeight()
{
    m_lineHeightPending = false;
    QTextDocument *doc = m_document ? m_document->textDocument() : nullptr;
    if (!doc || m_lineHeight <= 0)
        return;
    // Whole percents, so 1.4 becomes exactly 140 and the equality test below can recognise blocks
    // already done.
    const qreal percent = qRound(m_lineHeight * 100);
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::ProportionalHeight && current.lineHeight() == percent)
            continue;
        if (!editing) {
            // Opened at the first block that differs, so a pass with nothing to change leaves the
            // undo stack untouched.
            cursor.joinPreviousEditBlock();
            editing = true;
        }
        QTextBlockFormat format;
        format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
}

void HyperlinkTextController::setLinksEnabled(bool enabled)
{
    if (enabled == m_linksEnabled)
        return;
    m_linksEnabled = enabled;
    restyle();
    Q_EMIT linksEnabledChanged();
}

void HyperlinkTextController::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    restyle();
    Q_EMIT linkColorChanged();
}

void HyperlinkTextController::restyle()
{
    if (m_highlighter)
        m_highlighter->setStyle(m_linksEnabled, m_linkColor);
}

} // namespace twiglore
