#include "trawlix/engine/http_exchange.h"

#include "trawlix/engine/result_codes.h"
#include "trawlix/platform/socket_errors.h"
#include "trawlix/common/result_texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace trawlix {

HttpExchange::HttpExchange(TcpConnection &control, ProgressView &view, ExchangeTimer &timer,
                           WinSockStatus &status, std::string parseFilePath,
                           const EngineTimings &timings, QObject *parent)
    : QObject(parent), control_(control), view_(view), timer_(timer), status_(status),
      timings_(timings), replyFile_(std::move(parseFilePath))
{
    connect(&control_, &TcpConnection::handshaking, this, &HttpExchange::onHandshaking);
    connect(&control_, &TcpConnection::connected, this, &HttpExchange::onConnected);
    connect(&control_, &TcpConnection::readyToSend, this, &HttpExchange::onReadyToSend);
    connect(&control_, &TcpConnection::dataArrived, this, &HttpExchange::onDataArrived);
    connect(&control_, &TcpConnection::disconnected, this, &HttpExchange::onDisconnected);
    connect(&control_, &TcpConnection::error, this, &HttpExchange::onError);
}

HttpExchange::~HttpExchange()
{
    closeParseFile();
}

void HttpExchange::setLimits(int retries, int waitConnect, int waitResponse)
{
    retries_ = retries;
    waitConnect_ = waitConnect;
    waitResponse_ = waitResponse;
}

void HttpExchange::start(const BuiltRequest &request, const std::string &method,
                         const std::string &label)
{
    request_ = request;
    method_ = method;
    label_ = label;
    step_ = StartConnect;
    RunConnectionStep();
}

void HttpExchange::RunConnectionStep()
{
    if (step_ != Idle && step_ != StartConnect && replyFile_.error() != 0) {
        // The reply could not be written: nothing of this exchange can be judged. (A new
        // exchange starts with the file emptied afresh, which forgets an earlier one's failure.)
        finish();
        return;
    }
    switch (step_) {
    case StartConnect: stepStartConnect(); break;
    case AwaitConnect: stepAwaitConnect(); break;
    case RetryPause: stepRetryPause(); break;
    case AwaitReadyToSend: stepAwaitReadyToSend(); break;
    case AwaitResponse: stepAwaitResponse(); break;
    case Idle: break;
    }
}

bool HttpExchange::current(std::uint64_t serial) const
{
    return step_ != Idle && step_ != StartConnect && serial == serial_;
}

void HttpExchange::show(const std::string &suffix)
{
    view_.setOperation(label_ + suffix);
}

void HttpExchange::ShowTimerAndRetry()
{
    view_.setTimer(countdown_);
    view_.setRetry(retryCount_);
}

void HttpExchange::arm(int ms)
{
    timer_.armConnectionStep(ms);
}

void HttpExchange::clearPortFlags()
{
    portConnected_ = portDisconnected_ = portReadyToSend_ = portReceiving_ = false;
    portHandshaking_ = false;
    replyOverdue_ = false;
    replyEnd_.restart(method_ == "HEAD");
    replyCut_ = false;
}

bool HttpExchange::openParseFile()
{
    return replyFile_.restart();
}

void HttpExchange::closeParseFile()
{
    replyFile_.close(); // a failure is kept in workFileError()
}

bool HttpExchange::connectNow()
{
    sendText_ = request_.RequestText;
    const ControlError raised = control_.setLinkUp(true);
    serial_ = control_.serial();
    if (raised.failed()) {
        timer_.stopTimer();
        status_ = {raised.number, raised.text};
        finish();
        return false;
    }
    return true;
}

void HttpExchange::stepStartConnect()
{
    show(" - try to connect");
    if (!control_.stackLoaded())
        control_.setStackLoaded(true);
    control_.setLinkUp(false);
    bytesReceived_ = 0;
    countdown_ = waitConnect_;
    retryCount_ = 0;
    interval_ = timings_.secondMs;
    clearPortFlags();
    status_ = {};
    if (!openParseFile()) {
        finish();
        return;
    }
    ShowTimerAndRetry();
    step_ = AwaitConnect;
    control_.setPeerHost(request_.ConnectAddress.empty() ? request_.ConnectHostName
                                                         : request_.ConnectAddress);
    control_.setPeerPort(request_.ConnectPort);
    // Set for every connection: the control keeps them, and the last one may have been https.
    control_.setTlsHost(request_.TlsHost);
    control_.setTunnelTarget(request_.TunnelTarget);
    arm(interval_);
    connectNow();
}

// One second of a wait has passed: wait on, or when the wait has run out, close the connection
// and try again or give up with the code.
void HttpExchange::countDownOrRetry(int failCode, std::string_view failText)
{
    --countdown_;
    ShowTimerAndRetry();
    if (countdown_ > 0) {
        arm(interval_);
        return;
    }
    closeAndRetry(failCode, failText);
}

void HttpExchange::closeAndRetry(int failCode, std::string_view failText)
{
    control_.setLinkUp(false);
    if (retryCount_ < retries_)
        beginRetryPause();
    else
        fail(failCode, failText);
}

void HttpExchange::beginRetryPause()
{
    show(" - failed - retry in 5 seconds");
    countdown_ = timings_.retryPauseSeconds;
    interval_ = timings_.secondMs;
    step_ = RetryPause;
    arm(interval_);
}

void HttpExchange::stepAwaitConnect()
{
    if (status_.stat != 0) {
        finish();
        return;
    }
    if (portConnected_) {
        show(" - waiting to send request");
        step_ = AwaitReadyToSend;
        if (portReadyToSend_) {
            arm(timings_.readyGapMs);
        } else {
            countdown_ = waitConnect_;
            interval_ = timings_.secondMs;
            arm(interval_);
        }
        return;
    }
    if (portHandshaking_)
        countDownOrRetry(ResultCodes::NoResponse, ResultTexts::NoResponse);
    else
        countDownOrRetry(ResultCodes::CannotConnect, ResultTexts::CannotConnect);
}

void HttpExchange::stepRetryPause()
{
    if (status_.stat != 0) {
        finish();
        return;
    }
    --countdown_;
    ShowTimerAndRetry();
    if (countdown_ > 0) {
        arm(interval_);
        return;
    }
    show(" - retry connect");
    ++retryCount_;
    countdown_ = waitConnect_;
    interval_ = timings_.secondMs;
    if (!openParseFile()) {
        finish();
        return;
    }
    bytesReceived_ = 0;
    clearPortFlags();
    ShowTimerAndRetry();
    step_ = AwaitConnect;
    arm(interval_);
    connectNow();
}

void HttpExchange::stepAwaitReadyToSend()
{
    if (status_.stat != 0) {
        finish();
        return;
    }
    if (portReadyToSend_) {
        show(" - sending request");
        if (!SendHTTPRequest()) {
            finish();
            return;
        }
        show(" - wait response");
        step_ = AwaitResponse;
        responseClock_.start();
        countdown_ = waitResponse_;
        interval_ = timings_.secondMs;
        arm(interval_);
        return;
    }
    countDownOrRetry(ResultCodes::CannotConnect, ResultTexts::CannotConnect);
}

void HttpExchange::stepAwaitResponse()
{
    if (status_.stat != 0) {
        finish();
        return;
    }
    if (portDisconnected_) {
        ShowTimerAndRetry();
        finish();
        return;
    }
    if (replyOverdue_) {
        // Data kept coming, but too slowly to end: no response, and no further attempt, which
        // would only wait as long again.
        fail(ResultCodes::NoResponse, ResultTexts::NoResponse);
        return;
    }
    countDownOrRetry(ResultCodes::NoResponse, ResultTexts::NoResponse);
}

bool HttpExchange::SendHTTPRequest()
{
    // The control takes what it can and raises would-block for the rest; the events it delivers
    // meanwhile only set flags. A control that never takes the rest gives up after the connect
    // wait.
    QElapsedTimer waited;
    waited.start();
    const std::int64_t limitMs = std::int64_t(std::max(waitConnect_, 1)) * timings_.secondMs;
    for (;;) {
        const ControlError raised = control_.setSendData(sendText_);
        if (!raised.failed())
            return true;
        const int wouldBlock = SocketErrors::callErrorNumber(SocketErrors::WouldBlock);
        if (raised.number != wouldBlock || waited.elapsed() > limitMs) {
            status_ = {raised.number, raised.text};
            return false;
        }
        const int taken = control_.acceptedCount();
        if (taken > 0)
            sendText_.erase(0, std::min<std::size_t>(std::size_t(taken), sendText_.size()));
        if (sendText_.empty())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (step_ == Idle || !control_.linkUp()) {
            // The connection went away while the rest waited.
            if (status_.stat == 0)
                status_ = {raised.number, raised.text};
            return false;
        }
    }
}

std::int64_t HttpExchange::replyTimeLimitMs() const
{
    return std::int64_t(ReplyTimeLimitInWaits) * std::max(waitResponse_, 1) * timings_.secondMs;
}

void HttpExchange::finish()
{
    control_.setLinkUp(false);
    closeParseFile();
    step_ = Idle;
    timer_.exchangeEnded();
}

void HttpExchange::fail(int code, std::string_view text)
{
    status_ = {code, std::string(text)};
    finish();
}

void HttpExchange::onError(std::uint64_t serial, int code, const std::string &text)
{
    if (!current(serial))
        return;
    timer_.stopTimer();
    if (code != 0) {
        status_ = {SocketErrors::storedCode(code), text};
        portConnected_ = false;
    }
    arm(timings_.eventGapMs);
}

void HttpExchange::onHandshaking(std::uint64_t serial)
{
    if (!current(serial) || step_ != AwaitConnect || portHandshaking_)
        return;
    // The server has the connection and must answer the handshake: a full response wait starts.
    timer_.stopTimer();
    portHandshaking_ = true;
    show(" - wait response");
    countdown_ = waitResponse_;
    interval_ = timings_.secondMs;
    ShowTimerAndRetry();
    arm(interval_);
}

void HttpExchange::onConnected(std::uint64_t serial, int status, const std::string &text)
{
    if (!current(serial))
        return;
    timer_.stopTimer();
    portConnected_ = true;
    if (status != 0) {
        status_ = {SocketErrors::storedCode(status), text};
        portConnected_ = false;
    } else if (!portReadyToSend_) {
        show(" - connect, wait to send");
    }
    arm(timings_.eventGapMs);
}

void HttpExchange::onDisconnected(std::uint64_t serial, int status, const std::string &text)
{
    if (!current(serial))
        return;
    timer_.stopTimer();
    if (status == SocketErrors::ConnectionReset) {
        // Some servers end every reply with a reset instead of a close: once the whole reply
        // has come, the reset is its end.
        if (replyEnd_.complete())
            status = 0;
        else
            replyCut_ = true;
    }
    if (status != 0)
        status_ = {SocketErrors::storedCode(status), text};
    portDisconnected_ = true;
    show(" - disconnecting");
    arm(timings_.eventGapMs);
}

void HttpExchange::onReadyToSend(std::uint64_t serial)
{
    if (!current(serial) || portReadyToSend_)
        return;
    portReadyToSend_ = true;
    timer_.stopTimer();
    arm(timings_.eventGapMs);
}

void HttpExchange::onDataArrived(std::uint64_t serial, const std::string &data)
{
    if (!current(serial) || portDisconnected_ || replyOverdue_ || replyFile_.error() != 0)
        return;
    timer_.stopTimer();
    if (step_ == AwaitResponse && responseClock_.isValid() &&
        responseClock_.elapsed() >= replyTimeLimitMs()) {
        // A reply that trickles in is not waited for for ever: the next step ends the attempt.
        replyOverdue_ = true;
        arm(timings_.eventGapMs);
        return;
    }
    countdown_ = waitResponse_;
    if (!portReceiving_) {
        portReceiving_ = true;
        show(" - receiving data");
        view_.setDocProc("Process Document: Bytes Received");
    }
    // Every byte is kept, however long the reply: the scanner reads the file in a window.
    if (!replyFile_.append(data)) {
        // The next connection step ends the exchange on the failed write.
        control_.setLinkUp(false);
        arm(timings_.eventGapMs);
        return;
    }
    replyEnd_.add(data);
    if (method_ == "GET") {
        bytesReceived_ += std::int64_t(data.size());
        view_.setBytesCount(bytesReceived_);
    }
    arm(interval_);
}

} // namespace trawlix
