#pragma once
// SIGTERM and SIGINT as an orderly end of the program rather than an abrupt one: while the object
// lives, either signal is only noted (the handler writes one byte to a pipe, all a signal handler
// may safely do) and stopRequested is emitted from the event loop, so the program can leave its
// loop and let its objects clean up (the private temporary folder among them). Work that runs
// outside the event loop asks caught() instead. Once the program has cleaned up, endAsSignalled()
// ends it by the signal it caught, as if no handler had been there.
//
// One instance at a time; it needs a Qt application object for its socket notifier.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorrel {

class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override; // the default handlers back

    // The signal caught so far, or 0.
    static int caught();
    // Ends the process by the caught signal, with its default action; returns when none was caught.
    static void endAsSignalled();

signals:
    void stopRequested(int signal);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace quorrel
