/*
 * Polls a condition between short event-processing passes on the calling thread, sleeping 1 ms
 * between passes so a quiet loop does not spin. The deadline is checked before each pass, and
 * done() is asked once more when it runs out.
 */
#include "testing/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace wst {

namespace {

void runEventsOnce()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        runEventsOnce();
        // processEvents returns at once when nothing is pending; do not spin.
        if (!done())
            QThread::msleep(1);
    }
    return true;
}

void runEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        runEventsOnce();
        QThread::msleep(1);
    }
}

} // namespace wst
