#pragma once

#include <optional>

#include <QCoroTask>
#include <QString>

namespace twiglore {

class DatabaseHelper;

/// Reads and writes single rows of the `settings` table.
class SettingsRepository
{
public:
    explicit SettingsRepository(DatabaseHelper *helper = nullptr);

    DatabaseHelper *helper() const { return m_helper; }

    /// The stored text for `key`, or nothing when there is no row or its value is NULL.
    QCoro::Task<std::optional<QString>> get(QString key);
    /// Stores `value` under `key`, replacing any existing row.
    QCoro::Task<> set(QString key, QString value);

private:
    DatabaseHelper *m_helper;
};

} // namespace twiglore
