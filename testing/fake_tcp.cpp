/*
 * Plays a scripted TCP connection. setLinkUp() and setSendData() consume queued scripts in order
 * and record what they were given. The deliver functions emit events tagged with the current
 * serial or one the test names. Each link brought up gets a new serial, so a test can send events
 * for a connection the owner has already replaced.
 */
#include "testing/fake_tcp.h"

#include "trawlix/platform/socket_errors.h"

namespace wst {

namespace {

trawlix::ControlError raise(int status)
{
    return trawlix::ControlError{trawlix::SocketErrors::callErrorNumber(status),
                                 trawlix::SocketErrors::errorText(status)};
}

// Only an empty text is filled from the status, and status 0 keeps it empty.
std::string textOr(const std::string &text, int status)
{
    return text.empty() && status != 0 ? trawlix::SocketErrors::errorText(status) : text;
}

} // namespace

void FakeTcpConnection::scriptConnectError(int status)
{
    connectErrors_.push_back(status);
}

void FakeTcpConnection::scriptSendAccept(int count)
{
    sendSteps_.push_back(SendStep{count, 0});
}

void FakeTcpConnection::scriptSendError(int status)
{
    sendSteps_.push_back(SendStep{-1, status});
}

trawlix::ControlError FakeTcpConnection::setLinkUp(bool up)
{
    if (!up) {
        // Only taking down a link that is up counts as a close, so repeated downs count once.
        if (linkUp_)
            ++closeCount_;
        linkUp_ = false;
        return {};
    }
    if (linkUp_)
        return raise(trawlix::SocketErrors::AlreadyConnected);
    // A scripted error is consumed before the serial moves, so a failed connect leaves no record.
    if (!connectErrors_.empty()) {
        const int status = connectErrors_.front();
        connectErrors_.pop_front();
        return raise(status);
    }
    ++serial_;
    linkUp_ = true;
    connects_.push_back(ConnectRecord{serial_, peerHost_, peerPort_, tlsHost_, tunnelTarget_});
    if (autoConnect_) {
        // The serial is captured now, so the queued events name this connection even if another
        // has started before they run.
        const std::uint64_t serial = serial_;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                deliverConnected(0, {}, serial);
                deliverReadyToSend(serial);
            },
            Qt::QueuedConnection);
    }
    return {};
}

trawlix::ControlError FakeTcpConnection::setSendData(const std::string &data)
{
    sendCalls_.push_back(data);
    SendStep step;
    if (!sendSteps_.empty()) {
        step = sendSteps_.front();
        sendSteps_.pop_front();
    }
    if (step.status != 0) {
        acceptedCount_ = 0;
        return raise(step.status);
    }
    // With no script left, accept stays -1 and everything is taken; after scriptSendAccept(3),
    // sending "hello" appends "hel", sets acceptedCount to 3 and raises WouldBlock.
    const std::size_t take =
        step.accept < 0 ? data.size() : std::min(data.size(), static_cast<std::size_t>(step.accept));
    sent_.append(data, 0, take);
    acceptedCount_ = static_cast<int>(take);
    if (take < data.size())
        return raise(trawlix::SocketErrors::WouldBlock);
    return {};
}

void FakeTcpConnection::deliverConnected(int status, const std::string &text, std::uint64_t serial)
{
    emit connected(current(serial), status, textOr(text, status));
}

void FakeTcpConnection::deliverReadyToSend(std::uint64_t serial)
{
    emit readyToSend(current(serial));
}

void FakeTcpConnection::deliverData(const std::string &data, std::uint64_t serial)
{
    emit dataArrived(current(serial), data);
}

void FakeTcpConnection::deliverDisconnected(int status, const std::string &text,
                                            std::uint64_t serial)
{
    // Only an event for the current serial takes the link down; one for an older serial is emitted
    // without changing state.
    if (current(serial) == serial_)
        linkUp_ = false;
    emit disconnected(current(serial), status, textOr(text, status));
}

void FakeTcpConnection::deliverError(int code, const std::string &text, std::uint64_t serial)
{
    if (current(serial) == serial_)
        linkUp_ = false;
    emit error(current(serial), code, textOr(text, code));
}

} // namespace wst
