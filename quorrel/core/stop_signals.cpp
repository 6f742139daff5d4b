#include "quorrel/core/stop_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace quorrel {

namespace {

// What the handler may touch: a signal handler reaches no object, so the write end of the pipe and
// the caught signal are kept here, for the one StopSignals that installs the handler.
std::atomic<int> caughtSignal{0};
std::atomic<int> wakeFd{-1};

void noteSignal(int signal)
{
    const int savedErrno = errno;
    caughtSignal.store(signal);
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no pipe: the signals keep their default action
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::readPipe);
    wakeFd.store(pipe_[1]);
    setHandler(noteSignal);
}

StopSignals::~StopSignals()
{
    if (pipe_[0] < 0)
        return;
    setHandler(SIG_DFL);
    wakeFd.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

int StopSignals::caught()
{
    return caughtSignal.load();
}

void StopSignals::endAsSignalled()
{
    const int signal = caught();
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void StopSignals::readPipe()
{
    char bytes[16];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (const int signal = caught())
        emit stopRequested(signal);
}

} // namespace quorrel
