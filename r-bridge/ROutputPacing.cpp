/*
 * Switches off the process's read notifiers for 2 ms when reads follow each other quickly, then a
 * single-shot timer switches them on again.
 */
#include "ROutputPacing.h"

#include <QProcess>
#include <QSocketNotifier>

ROutputPacing::ROutputPacing(QProcess *process)
    : QObject(process)
    , m_process(process)
{
    m_resume.setSingleShot(true);
    m_resume.setTimerType(Qt::PreciseTimer);
    m_resume.setInterval(pauseMilliseconds);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        for (const QPointer<QSocketNotifier> &notifier : qAsConst(m_paused)) {
            if (notifier)
                notifier->setEnabled(true);
        }
        m_paused.clear();
    });
}

void ROutputPacing::read(bool running)
{
    // A statement has ended, so the next one's first read finds the clock invalid and does not
    // pause.
    if (!running) {
        m_sinceRead.invalidate();
        return;
    }
    // Reads closer together than a few pauses: the statement streams.
    const bool streaming =
        m_sinceRead.isValid() && m_sinceRead.nsecsElapsed() < 3 * pauseMilliseconds * 1000000LL;
    m_sinceRead.start();
    if (streaming)
        pause();
}

void ROutputPacing::pause()
{
    if (m_resume.isActive())
        return;
    const auto notifiers = m_process->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        // Only notifiers disabled here are remembered, so the timer does not enable one that was
        // already off.
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled()) {
            notifier->setEnabled(false);
            m_paused.append(notifier);
        }
    }
    if (!m_paused.isEmpty())
        m_resume.start();
}
