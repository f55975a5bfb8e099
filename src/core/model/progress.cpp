#include "progress.h"

#include <QLocale>

namespace twiglore {

QString progressText(LongWork work, qint64 done, qint64 total)
{
    // Digits grouped the same way on every system, as in the rest of the program's texts.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString counts = QStringLiteral("%1 of %2 nodes\u2026").arg(english.toString(done), english.toString(total));
    switch (work) {
    case LongWork::Import: return QStringLiteral("Importing ") + counts;
    case LongWork::Export: return QStringLiteral("Exporting ") + counts;
    case LongWork::SearchIndex: return QStringLiteral("Indexing for search ") + counts;
    case LongWork::ReplaceFromServer: return QStringLiteral("Downloading ") + counts;
    case LongWork::FirstPull: return QStringLiteral("Receiving ") + counts;
    }
    return counts;
}

ProgressCounter::ProgressCounter(const ProgressListener &listener, LongWork work, qint64 total)
    : m_listener(listener), m_work(work), m_total(total), m_step(std::max<qint64>(1, total / 200)),
      m_nextReport(m_step)
{
    if (m_listener)
        m_listener(m_work, 0, m_total);
}

void ProgressCounter::advance(qint64 nodes)
{
    m_done += nodes;
    if (m_listener && m_done >= m_nextReport && m_done < m_total) {
        m_nextReport = m_done + m_step;
        m_listener(m_work, m_done, m_total);
    }
}

void ProgressCounter::finish()
{
    if (m_listener && !m_finished) {
        m_finished = true;
        m_listener(m_work, m_total, m_total);
    }
}

} // namespace twiglore
