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

public:
    explicit HyperlinkTextController(QObject *parent = nullptr);
    ~HyperlinkTextController() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    bool linksEnabled() const { return m_linksEnabled; }
    void setLinksEnabled(bool enabled);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);

Q_SIGNALS:
    void documentChanged();
    void linksEnabledChanged();
    void linkColorChanged();

private:
    void restyle();

    QPointer<QQuickTextDocument> m_document;
    QPointer<HyperlinkHighlighter> m_highlighter;
    bool m_linksEnabled = true;
    QColor m_linkColor;
};

} // namespace twiglore
