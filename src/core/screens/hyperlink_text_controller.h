#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

class HyperlinkHighlighter;

/// Underlines the web addresses of a text field: attach it to the field's `textDocument` and it
/// draws every address (as `hyperlinks::findSpans` finds them) in `linkColor`, underlined, while
/// `linksEnabled` is on. The text itself is never changed; with links off it looks plain.
/// It also gives every paragraph of the field the same proportional line height (Qt Quick's
/// TextEdit has no property for it); that change is joined to the edit that caused it, so undo
/// never stops at it.
class HyperlinkTextController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// The text field's document (`TextArea.textDocument`).
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    /// Underline addresses; off draws the text plain.
    Q_PROPERTY(bool linksEnabled READ linksEnabled WRITE setLinksEnabled NOTIFY linksEnabledChanged)
    /// Text and underline colour of addresses (the theme's primary colour).
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    /// Line height as a multiple of the font's (1.5 for prose, 1.4 for code); 0 leaves it alone.
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)

public:
    explicit HyperlinkTextController(QObject *parent = nullptr);
    ~HyperlinkTextController() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    bool linksEnabled() const { return m_linksEnabled; }
    void setLinksEnabled(bool enabled);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    double lineHeight() const { return m_lineHeight; }
    void setLineHeight(double factor);

Q_SIGNALS:
    void documentChanged();
    void linksEnabledChanged();
    void linkColorChanged();
    void lineHeightChanged();

private:
    void restyle();
    void scheduleLineHeight();
    void applyLineHeight();

    QPointer<QQuickTextDocument> m_document;
    QPointer<HyperlinkHighlighter> m_highlighter;
    bool m_linksEnabled = true;
    QColor m_linkColor;
    double m_lineHeight = 0;
    bool m_lineHeightPending = false;
};

} // namespace twiglore
