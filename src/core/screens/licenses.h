#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

/// What the licences page lists: Twiglore's own entry first, then every third-party package the
/// app ships with, each with the full text of its licence (src/resources/licenses/*.txt).
class LicenseCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// One map per package: "name", "version" (may be empty), "license" (short name) and "file".
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    explicit LicenseCatalog(QObject *parent = nullptr);

    QVariantList entries() const { return allEntries(); }
    /// The licence text of `file` (an entry's "file"), or empty when there is no such text.
    Q_INVOKABLE QString text(const QString &file) const { return licenseText(file); }

    static QVariantList allEntries();
    static QString licenseText(const QString &file);
};

} // namespace twiglore
