/*
 * Runs an HttpFixture on a thread it starts itself. The constructor queues listen() onto that
 * thread and waits for its result. The destructor queues the fixture's deletion there, then quits
 * and joins the thread.
 */
#include "testing/http_fixture_thread.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

namespace wst {

namespace {

constexpr int StopTimeoutMs = 5000;

} // namespace

HttpFixtureThread::HttpFixtureThread(int timeoutMs)
    : thread_(new QThread), fixture_(new HttpFixture)
{
    // The fixture moves to the new thread before it starts, so the queued lambdas, and the
    // QTcpServer that listen() makes, run on that thread.
    fixture_->moveToThread(thread_);
    thread_->start();
    // Shared, so that a late answer after a timed-out wait touches nothing of this object.
    auto done = std::make_shared<QSemaphore>();
    auto ok = std::make_shared<bool>(false);
    HttpFixture *fixture = fixture_;
    QMetaObject::invokeMethod(
        fixture_,
        [fixture, done, ok] {
            *ok = fixture->listen();
            done->release();
        },
        Qt::QueuedConnection);
    // ok is read only after the semaphore was acquired; a timeout leaves listening_ false even if
    // listen() succeeds later.
    listening_ = done->tryAcquire(1, timeoutMs) && *ok;
}

HttpFixtureThread::~HttpFixtureThread()
{
    auto done = std::make_shared<QSemaphore>();
    HttpFixture *fixture = fixture_;
    QMetaObject::invokeMethod(
        fixture_,
        [fixture, done] {
            delete fixture;
            done->release();
        },
        Qt::QueuedConnection);
    // The deletion is awaited before quit(), so the thread's event loop is still running to
    // process it.
    done->tryAcquire(1, StopTimeoutMs);
    thread_->quit();
    if (thread_->wait(StopTimeoutMs))
        delete thread_;
}

} // namespace wst
