#pragma once
// One HTTP exchange over the TCP connection control, run as connection steps on ticks of the
// engine's timer: connect (with a count-down and reconnects), send the request, write every
// byte of the reply into the parse file, and end when the server closes. A reset ends the reply
// as a close does once all of the reply has come (ReplyEnd); a reset before that has cut the
// reply and ends the exchange with the connection-reset code. Receiving counts down
// the response wait over silence only, but one attempt receives for at most ten waits in all,
// so a server that trickles its reply cannot keep the exchange alive for ever. The outcome is left
// in the status (0, 2001, 2002, 15001 + a socket status, or the number a call raised) and in
// the parse file; every exchange ends with the connection closed and the parse file closed.
// A failed write of the parse file (or a failed open or close) ends the exchange at once with
// the connection closed; workFileError() then tells, and no reply is to be judged.
// A reply still arriving when its attempt's time ran out ends the exchange at once as no
// response (2002), without a reconnect; silence keeps the reconnects.
// A secure connection waits for its handshake as for a reply: once the control tells that the
// TCP connection stands and the handshake has begun, the connect wait gives way to a response
// wait, so a server that accepts and never finishes the handshake ends as a silent server does.

#include "trawlix/engine/engine_timings.h"
#include "trawlix/engine/http_request.h"
#include "trawlix/engine/progress_view.h"
#include "trawlix/engine/reply_end.h"
#include "trawlix/engine/reply_file.h"
#include "trawlix/platform/tcp_connection.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix {

// The status of the current host lookup or exchange: 0 and empty when all is well.
struct WinSockStatus {
    int stat = 0;
    std::string msg;
};

// The engine's timer as the exchange uses it.
class ExchangeTimer {
public:
    virtual ~ExchangeTimer() = default;
    // Arms the next connection step.
    virtual void armConnectionStep(int ms) = 0;
    virtual void stopTimer() = 0;
    // The exchange has ended: the test steps take over (the judging step is already set).
    virtual void exchangeEnded() = 0;
};

class HttpExchange : public QObject {
    Q_OBJECT

public:
    // One attempt receives for at most this many response waits in all, even when the server
    // never falls silent for a whole wait.
    static constexpr int ReplyTimeLimitInWaits = 10;

    enum Step { Idle = 0, StartConnect = 1, AwaitConnect = 2, RetryPause = 3, AwaitReadyToSend = 4,
                AwaitResponse = 5 };

    HttpExchange(TcpConnection &control, ProgressView &view, ExchangeTimer &timer,
                 WinSockStatus &status, std::string parseFilePath, const EngineTimings &timings,
                 QObject *parent = nullptr);
    ~HttpExchange() override;

    // Settings of the run (Retries, WaitConnect and WaitResponse in count-down ticks).
    void setLimits(int retries, int waitConnect, int waitResponse);

    // Starts an exchange: builds nothing itself, takes the request as built, and runs the first
    // connection step at once.
    void start(const BuiltRequest &request, const std::string &method, const std::string &label);
    // Runs the connection step in hand (a tick of the engine's timer).
    void RunConnectionStep();

    bool active() const { return step_ != Idle; }
    Step step() const { return step_; }
    int retryCount() const { return retryCount_; }
    std::int64_t bytesReceived() const { return bytesReceived_; }
    const std::string &label() const { return label_; }
    // The last exchange's reply was still arriving when its time ran out: an exchange that ended
    // as no response did so for that, not because the server fell silent.
    bool replyOverran() const { return replyOverdue_; }
    // The last exchange failed because its connection, once made, was reset before the whole
    // reply had come.
    bool replyCutByReset() const { return replyCut_; }
    // The system error number with which the last exchange failed to write its reply into the
    // parse file (or to open or close it); 0 when it did not.
    int workFileError() const { return replyFile_.error(); }
    const std::string &workFilePath() const { return replyFile_.path(); }

private:
    void onHandshaking(std::uint64_t serial);
    void onConnected(std::uint64_t serial, int status, const std::string &text);
    void onReadyToSend(std::uint64_t serial);
    void onDataArrived(std::uint64_t serial, const std::string &data);
    void onDisconnected(std::uint64_t serial, int status, const std::string &text);
    void onError(std::uint64_t serial, int code, const std::string &text);
    // Events count only for the connection of the exchange in hand.
    bool current(std::uint64_t serial) const;

    void stepStartConnect();
    void stepAwaitConnect();
    void stepRetryPause();
    void stepAwaitReadyToSend();
    void stepAwaitResponse();
    bool SendHTTPRequest();
    // Starts a connection; false (with the status set) when the control refused.
    bool connectNow();
    void beginRetryPause();
    void countDownOrRetry(int failCode, std::string_view failText);
    // Closes the connection, then pauses for a reconnect while retries are left, else fails.
    void closeAndRetry(int failCode, std::string_view failText);
    // How long one attempt may go on receiving, however steadily data comes.
    std::int64_t replyTimeLimitMs() const;
    // Ends the exchange: closes the connection and the parse file, hands back to the test steps.
    void finish();
    void fail(int code, std::string_view text);
    void show(const std::string &suffix);
    void ShowTimerAndRetry();
    // False when the parse file could not be opened emptied.
    bool openParseFile();
    void closeParseFile();
    void clearPortFlags();
    void arm(int ms);

    TcpConnection &control_;
    ProgressView &view_;
    ExchangeTimer &timer_;
    WinSockStatus &status_;
    const EngineTimings &timings_;

    int retries_ = 2;
    int waitConnect_ = 30;
    int waitResponse_ = 30;

    Step step_ = Idle;
    BuiltRequest request_;
    std::string method_;
    std::string label_;
    std::string sendText_;
    std::uint64_t serial_ = 0;
    int countdown_ = 0;
    int retryCount_ = 0;
    int interval_ = 1000;
    std::int64_t bytesReceived_ = 0;
    bool portConnected_ = false;
    bool portDisconnected_ = false;
    bool portReadyToSend_ = false;
    bool portReceiving_ = false;
    // The TCP connection stands and its secure handshake is under way: AwaitConnect waits
    // WaitResponse for it and gives up as no response.
    bool portHandshaking_ = false;
    // The reply has taken longer than its limit; the next step ends the attempt. Cleared at each
    // start and retry, so it still tells after the exchange ended.
    bool replyOverdue_ = false;
    // What has come of the reply tells whether a reset ends it or cuts it.
    ReplyEnd replyEnd_;
    bool replyCut_ = false;
    QElapsedTimer responseClock_;
    ReplyFile replyFile_;
};

} // namespace trawlix
