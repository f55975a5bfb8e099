#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "qml_test_app.h"

class QQmlEngine;

namespace twiglore::test {

/// What the file holds, for Qt Quick tests (`probe` in their QML), and changes made behind the
/// window's back, as another device's sync would make them.
class StoreProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The live tree: "A(B) C"; * marks a done task.
    Q_INVOKABLE QString stored() const { return storedUnder(std::nullopt); }
    /// Every row of the nodes table, to prove that nothing was written.
    Q_INVOKABLE QString dump() const;
    /// A settings row's value; "<none>" when there is no row.
    Q_INVOKABLE QString setting(const QString &key) const;
    /// The id of the live node with this title, or -1.
    Q_INVOKABLE qint64 idOf(const QString &title) const;
    /// The stored expansion flag of the live node with this title.
    Q_INVOKABLE bool expanded(const QString &title) const;
    /// Marks the node and its branch deleted in the file, as a pull from another device does.
    Q_INVOKABLE void deleteElsewhere(const QString &title);

private:
    QString storedUnder(std::optional<qint64> parent) const;
};

/// The set-up of a Qt Quick test over an empty database with `probe` in its QML
/// (QUICK_TEST_MAIN_WITH_SETUP(name, twiglore::test::ProbedSetup)).
class ProbedSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QmlTestApp m_app;
    StoreProbe m_probe;
};

} // namespace twiglore::test
