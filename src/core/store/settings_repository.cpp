/*
 * Keeps text settings as key and value rows, waiting for the helper's database before each read or
 * write and letting SQLite failures reach whoever awaits the task.
 */
#include "settings_repository.h"

#include "database_helper.h"

namespace twiglore {

namespace {
const QString kGet = QStringLiteral("SELECT value FROM settings WHERE key = ? LIMIT 1");
// OR REPLACE acts on a uniqueness conflict, so an old row gives way only if the table makes `key`
// unique.
const QString kSet = QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
} // namespace

SettingsRepository::SettingsRepository(DatabaseHelper *helper)
    : m_helper(helper ? helper : &DatabaseHelper::instance())
{
}

QCoro::Task<std::optional<QString>> SettingsRepository::get(QString key)
{
    SqliteConnection *db = co_await m_helper->database();
    const QList<Row> rows = db->query(kGet, {key});
    if (rows.isEmpty())
        co_return std::nullopt;
    const QVariant value = rows.first().value(QStringLiteral("value"));
    if (!value.isValid() || value.isNull())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> SettingsRepository::set(QString key, QString value)
{
    SqliteConnection *db = co_await m_helper->database();
    db->execute(kSet, {key, value});
}

} // namespace twiglore
