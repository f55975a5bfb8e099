#pragma once

#include <ctime>

#include <QByteArray>
#include <QtGlobal>

namespace twiglore::test {

/// Switches the process's local time zone (TZ) for the lifetime of the object.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone) : m_old(qgetenv("TZ")), m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

private:
    QByteArray m_old;
    bool m_hadOld;
};

} // namespace twiglore::test
