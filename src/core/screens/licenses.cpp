/*
 * Builds the list of licence entries in code and reads each licence text from the application's
 * resources on request. An entry's "file" value is the key that leads from the list to
 * `licenseText`, so the two must agree on the names.
 */
#include "licenses.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace twiglore {

namespace {

QVariantMap entry(const QString &name, const QString &version, const QString &license, const QString &file)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("version"), version},
            {QStringLiteral("license"), license},
            {QStringLiteral("file"), file}};
}

} // namespace

LicenseCatalog::LicenseCatalog(QObject *parent) : QObject(parent) {}

QVariantList LicenseCatalog::allEntries()
{
    // nlohmann/json is header-only, so its version comes from macros at compile time; Qt and
    // SQLite below are asked at run time and report the library in use.
    const QString jsonVersion = QStringLiteral("%1.%2.%3")
                                    .arg(NLOHMANN_JSON_VERSION_MAJOR)
                                    .arg(NLOHMANN_JSON_VERSION_MINOR)
                                    .arg(NLOHMANN_JSON_VERSION_PATCH);
    // Packages for which no version is queried carry an empty string.
    return {
        entry(QStringLiteral("Twiglore"), QStringLiteral(TWIGLORE_VERSION), QStringLiteral("Copyright the Twiglore authors"),
              QStringLiteral("twiglore.txt")),
        entry(QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0"), QStringLiteral("qt.txt")),
        entry(QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion()), QStringLiteral("Public domain"),
              QStringLiteral("sqlite.txt")),
        entry(QStringLiteral("QCoro"), QString(), QStringLiteral("MIT"), QStringLiteral("qcoro.txt")),
        entry(QStringLiteral("QtKeychain"), QString(), QStringLiteral("BSD-2-Clause"), QStringLiteral("qtkeychain.txt")),
        entry(QStringLiteral("nlohmann/json"), jsonVersion, QStringLiteral("MIT"), QStringLiteral("nlohmann-json.txt")),
    };
}

QString LicenseCatalog::licenseText(const QString &file)
{
    // Only the bare names of the shipped texts; nothing from outside the resources.
    static const QRegularExpression bareName(QStringLiteral("^[a-z0-9-]+\\.txt$"));
    // "qt.txt" passes, while "../qt.txt" or "Qt.txt" gives an empty text before a path is built.
    if (!bareName.match(file).hasMatch())
        return {};
    QFile resource(QStringLiteral(":/Twiglore/resources/licenses/") + file);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(resource.readAll());
}

} // namespace twiglore
