/*
 * Drives a progress bar from inside long operations: the constructor sets it up, step moves it,
 * and finish, which the destructor also calls, resets it once. Each change runs pending events
 * through pump, which raises a shared counter meanwhile so that mapstore_in_events can detect
 * reentrant calls.
 */
#include "mapstore/progress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>

#include <atomic>

namespace {

std::atomic<int> g_inEvents{0};

} // namespace

bool mapstore_in_events()
{
    return g_inEvents.load() > 0 && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

Progress::Progress(QProgressBar* bar, int maximum)
    : m_bar(bar)
{
    if (!m_bar)
        return;
    m_bar->reset();
    m_bar->setMaximum(maximum);
    m_bar->setValue(0);
    pump();
}

Progress::~Progress()
{
    finish();
}

void Progress::step(int value)
{
    if (!m_bar)
        return;
    m_bar->setValue(value);
    pump();
}

void Progress::finish()
{
    if (!m_bar || m_done)
        return;
    m_done = true;
    m_bar->setValue(0);
    pump();
}

void Progress::pump()
{
    // Bars live on the GUI thread; other threads never pump its events.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    // A counter rather than a flag, because an event handler may pump again inside this call.
    ++g_inEvents;
    QCoreApplication::processEvents();
    --g_inEvents;
}
