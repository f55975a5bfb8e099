#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/errors.h"
#include "transfer/export_share.h"

namespace twiglore::test {

/// Stands in for the desktop's share: writes go to a folder the test owns, and every hand-over is
/// recorded (or refused, to test the failure path).
class RecordingExportSharer : public ExportSharer
{
public:
    struct Share
    {
        QString path;
        QString mimeType;
        QString subject;
    };

    explicit RecordingExportSharer(QString directory) : m_directory(std::move(directory)) {}

    QString temporaryDirectory() const override { return m_directory; }

    QCoro::Task<> shareFile(QString path, QString mimeType, QString subject) override
    {
        if (refuse)
            throw Error(QStringLiteral("Nothing can take %1").arg(path));
        shares.append({path, mimeType, subject});
        co_return;
    }

    bool hasShareSheet() const override { return shareSheet; }
    void copyFile(const QString &path) override { copied.append(path); }

    QList<Share> shares;
    QStringList copied;
    bool refuse = false;
    /// A platform with a share sheet, unless a test makes it the desktop.
    bool shareSheet = true;

private:
    QString m_directory;
};

} // namespace twiglore::test
