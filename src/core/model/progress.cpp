/*
 * Turns the state of long work into display text, spaced-out listener calls and a cancellation
 * check. A `ProgressCounter` reports 0 on construction and intermediate counts from `advance`; the
 * caller must end with `finish`, since `advance` stays silent once the total is reached.
 */
#include "progress.h"

#include <QCoreApplication>
#include <QLocale>

#include "errors.h"

namespace twiglore {

QString progressText(LongWork work, qint64 done, qint64 total)
{
    // Digits grouped as the program's language does ("45,000"; "45.000" in German), the same on
    // every system whatever its own locale.
    //: The locale the program's numbers and dates follow in this language.
    const QLocale locale(QCoreApplication::translate("Locale", "en_US"));
    const QString doneText = locale.toString(done);
    const QString totalText = locale.toString(total);
    const char *text = "%1 of %2 nodes\u2026";
    switch (work) {
    // The macro only marks the literal for extraction; the lookup is the `translate` call below,
    // under the same context.
    case LongWork::Import: text = QT_TRANSLATE_NOOP("Progress", "Importing %1 of %2 nodes\u2026"); break;
    case LongWork::Export: text = QT_TRANSLATE_NOOP("Progress", "Exporting %1 of %2 nodes\u2026"); break;
    case LongWork::SearchIndex: text = QT_TRANSLATE_NOOP("Progress", "Indexing for search %1 of %2 nodes\u2026"); break;
    case LongWork::ReplaceFromServer: text = QT_TRANSLATE_NOOP("Progress", "Downloading %1 of %2 nodes\u2026"); break;
    case LongWork::FirstPull: text = QT_TRANSLATE_NOOP("Progress", "Receiving %1 of %2 nodes\u2026"); break;
    }
    return QCoreApplication::translate("Progress", text).arg(doneText, totalText);
}

void throwIfCancelled(const CancelToken &token)
{
    // A null token means the work cannot be cancelled. Relaxed order is enough because only the
    // flag itself is read.
    if (token && token->load(std::memory_order_relaxed))
        throw CancelledError();
}

// 100,000 nodes give a step of 500; below 200 the division yields 0 and is raised to 1. The
// listener is held by reference and must outlive the counter.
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
        // Counted from `m_done`, so with step 500 an `advance(1200)` reports once and waits for
        // 1700.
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
