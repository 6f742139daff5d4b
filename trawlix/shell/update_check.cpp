/*
 * Runs the update check window: it lays out a fixed-size dialog, then makes one HTTP GET over the
 * given connection as a chain of phases driven by connection signals and one single-shot timer.
 * CheckForUpdates enters Connecting and brings the link up, onConnected moves to WaitReady,
 * onReadyToSend to Sending, and sendRequest to Receiving once the control has taken the whole
 * request. onData collects the reply and onDisconnected hands it to checkResult. Each connection
 * handler first asks ours(), and every path of a check ends in endCheck, which resets the phase,
 * buttons and buffers before announcing a new version.
 */
#include "trawlix/shell/update_check.h"

#include "trawlix/database/test_database.h"
#include "trawlix/engine/http_request.h"
#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/parse_buffer.h"
#include "trawlix/platform/display_text.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/platform/socket_errors.h"
#include "trawlix/platform/tcp_control.h"
#include "trawlix/platform/widgets/qt_prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace trawlix {

namespace {

const char *const CRLF = "\r\n";
// Compared with the number setSendData returns; the handlers below add the same 15001 to socket
// statuses.
constexpr int WouldBlock = 25036; // 15001 + the socket layer's would-block

// Lowers only the ASCII letters A to Z and leaves every other byte as it is, so the result does
// not depend on the locale.
std::string lowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// "host" or "host:port"; a part after the last colon that is not a port belongs to the host.
NewsServer parseServer(const std::string &text)
{
    NewsServer server;
    // For example "news.example:8080" gives host "news.example" and port "8080". "host:" has
    // nothing after the colon and "a:b" has a non-digit after it, so the whole text becomes the
    // host and the port stays "80".
    const auto colon = text.rfind(':');
    if (colon != std::string::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        server.host = text.substr(0, colon);
        server.port = text.substr(colon + 1);
    } else {
        server.host = text;
    }
    return server;
}

// The read-error box of the reply reader.
class ReadErrorBox : public ParseErrorBox {
public:
    // Holds the prompter by reference, so the box must not outlive it; checkResult uses it only as
    // a local.
    explicit ReadErrorBox(Prompter &prompter) : prompter_(prompter) {}
    void showReadError(const std::string &text) override
    {
        prompter_.tell(ProgramTitle, text, BoxIcon::Critical);
    }

private:
    Prompter &prompter_;
};

} // namespace

// Tried in order: the environment variable, then the config file, then the built-in host. An empty
// environment value counts as unset.
NewsServer newsServerSetting()
{
    if (const char *env = std::getenv("TRAWLIX_NEWS_SERVER"); env && *env)
        return parseServer(env);
    const QString file =
        QString::fromStdString((PasswordStore::defaultKeyFolder() / "trawlix.conf").string());
    const QSettings settings(file, QSettings::IniFormat);
    // Trimmed, so a value of blanks alone also falls through to the default host.
    const QString value = settings.value(QStringLiteral("NewsServer")).toString().trimmed();
    if (!value.isEmpty())
        return parseServer(value.toStdString());
    return parseServer(DefaultNewsHost);
}

Updates::Updates(TcpConnection &tcp, Prompter &prompter, NewsServer server,
                 UpdateCheckTimings timings, QWidget *parent)
    : QDialog(parent), tcp_(&tcp), prompter_(&prompter), server_(std::move(server)),
      timings_(timings)
{
    setObjectName(QStringLiteral("Updates"));
    setWindowTitle(QStringLiteral("Trawlix Link Test Update Check"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setText(QStringLiteral("If you are connected to the Internet, click 'Check' to check\n"
                                   "Trawlix's Website for the latest news and program updates."));
    auto *Label2 = new QLabel(QStringLiteral("Retrieval Status:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));

    // The places are the design's, in twips, stretched where this font needs more room than
    // the design's font did (the instruction and the status caption must fit).
    const double dpiX = logicalDpiX() / 1440.0, dpiY = logicalDpiY() / 1440.0;
    const QSize instruction = Label1->sizeHint();
    const double sx = std::max({1.0, (instruction.width() + 8) / (5595 * dpiX),
                                (Label2->sizeHint().width() + 8) / (1320 * dpiX)});
    const double sy = std::max(1.0, (instruction.height() + 4) / (435 * dpiY));
    const auto px = [&](double twips) { return int(std::lround(twips * dpiX * sx)); };
    const auto py = [&](double twips) { return int(std::lround(twips * dpiY * sy)); };
    // The size is fixed because all children are placed by absolute geometry computed from it.
    setFixedSize(px(6690), py(5115));

    Label1->setGeometry(px(60), py(120), px(5595), py(435));

    cmdCheck = new QPushButton(QStringLiteral("Check"), this);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    cmdCheck->setGeometry(px(5700), py(180), px(900), py(315));

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The line spans the full window width, two pixels high, centred on the 660-twip mark.
    line->setGeometry(0, py(660) - 1, width(), 2);

    // Sized to its text before it is moved, because only its position comes from the design.
    Label2->adjustSize();
    Label2->move(px(180), py(840));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setStyleSheet(
        QStringLiteral("QLabel { background: white; color: red; border: 1px solid black; }"));
    lblStatus->setGeometry(px(1500), py(780), px(4875), py(285));

    txtUpdate = new QPlainTextEdit(this);
    txtUpdate->setObjectName(QStringLiteral("txtUpdate"));
    txtUpdate->setReadOnly(true);
    txtUpdate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtUpdate->setGeometry(px(180), py(1320), px(6315), py(3075));

    cmdCancel = new QPushButton(QStringLiteral("Exit"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Centred using width(), which setFixedSize has already settled.
    cmdCancel->setGeometry((width() - px(900)) / 2, py(4620), px(900), py(315));
    // With auto-default off, Enter in the dialog does not press Check or Abort.
    for (QPushButton *b : {cmdCheck, cmdCancel})
        b->setAutoDefault(false);

    // One timer serves all three waits; restartWait restarts it for each phase, so only the latest
    // wait can fire.
    waitTimer_ = new QTimer(this);
    waitTimer_->setSingleShot(true);
    connect(waitTimer_, &QTimer::timeout, this, &Updates::onWaitOver);
    connect(cmdCheck, &QPushButton::clicked, this, &Updates::checkClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &Updates::exitClicked);
    // Each connection event carries the serial of the link it belongs to; ours() uses it to filter
    // them.
    connect(tcp_, &TcpConnection::connected, this, &Updates::onConnected);
    connect(tcp_, &TcpConnection::readyToSend, this, &Updates::onReadyToSend);
    connect(tcp_, &TcpConnection::dataArrived, this, &Updates::onData);
    connect(tcp_, &TcpConnection::disconnected, this, &Updates::onDisconnected);
    connect(tcp_, &TcpConnection::error, this, &Updates::onError);

    setWindowTitle(QString::fromLatin1(ProgramTitle) + QStringLiteral(" - Update Check"));
    lblStatus->setText(QStringLiteral("Idle"));
    // Centres the window on the primary screen; with no screen it keeps the position Qt gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

Updates::~Updates()
{
    // The connection may outlive the window: leave nothing of the check on it.
    if (checking())
        tcp_->setLinkUp(false);
    // Drops every connection from tcp_ to this window, so a connection that lives on cannot call
    // into a destroyed window.
    disconnect(tcp_, nullptr, this, nullptr);
}

// tcp_ and prompter_ already point at these objects; keeping them here ties their lifetime to the
// window's.
void Updates::keep(std::unique_ptr<TcpConnection> tcp, std::unique_ptr<Prompter> prompter)
{
    ownTcp_ = std::move(tcp);
    ownPrompter_ = std::move(prompter);
}

void Updates::checkClicked()
{
    // A second click while a check runs does nothing.
    if (checking())
        return;
    cmdCheck->setEnabled(false);
    cmdCancel->setText(QStringLiteral("Abort"));
    CheckForUpdates();
}

void Updates::exitClicked()
{
    close();
}

// Closing by any route ends a running check first, with its link switched off.
void Updates::closeEvent(QCloseEvent *event)
{
    abortCheck();
    QDialog::closeEvent(event);
}

void Updates::abortCheck()
{
    if (!checking())
        return;
    setStatus("Disconnected");
    // Cleared so that endCheck announces no new version for an aborted check.
    newVersion_.clear();
    endCheck(true);
}

void Updates::setStatus(const std::string &text)
{
    lblStatus->setText(displayText(text));
}

void Updates::showUpdateText(const std::string &text)
{
    QString shown = displayText(text);
    // Lines are turned into plain newlines for the text box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtUpdate->setPlainText(shown);
}

void Updates::restartWait(int ms)
{
    waitTimer_->start(ms);
}

bool Updates::ours(std::uint64_t serial) const
{
    // Events from an earlier link (an older serial) and events after the check has ended are both
    // ignored.
    return checking() && serial == serial_;
}

void Updates::CheckForUpdates()
{
    if (checking())
        return;
    txtUpdate->clear();
    setCursor(Qt::WaitCursor);
    if (!tcp_->stackLoaded())
        tcp_->setStackLoaded(true);
    // The link is taken down before it is raised again; the serial read right after
    // setLinkUp(true) is the one the handlers compare with.
    tcp_->setLinkUp(false);
    received_.clear();
    curWinSockStat_ = 0;
    curWinSockMsg_.clear();
    newVersion_.clear();
    // Reads as "GET /trxnews.txt HTTP/1.0", an Accept line and a User-Agent of title/version,
    // closed by an empty line that ends the headers. HTTP/1.0 lets the server close after the
    // reply, and that close is what leads to checkResult.
    requestText_ = std::string("GET /trxnews.txt") + " HTTP/1.0" + CRLF + "Accept: */*" + CRLF +
                   "User-Agent: " + ProgramTitle + "/" + ProgramVersion + CRLF + CRLF;
    tcp_->setPeerHost(server_.host);
    tcp_->setPeerPort(server_.port);

    setStatus("Contacting Trawlix site");
    phase_ = Phase::Connecting;
    restartWait(timings_.connectWaitMs);
    const ControlError e = tcp_->setLinkUp(true);
    serial_ = tcp_->serial();
    // A failure when the link is raised ends the check at once, without switching the link off.
    if (e.failed()) {
        setStatus("Error " + std::to_string(e.number) + " " + e.text);
        endCheck(false);
    }
}

void Updates::onConnected(std::uint64_t serial, int status, const std::string &text)
{
    if (!ours(serial) || phase_ != Phase::Connecting)
        return;
    if (status != 0) {
        // Nonzero statuses are stored with the 15001 offset, as everywhere in this file.
        curWinSockStat_ = 15001 + status;
        curWinSockMsg_ = text;
        setStatus("Error: " + std::to_string(curWinSockStat_) + " " + curWinSockMsg_);
        endCheck(true);
        return;
    }
    phase_ = Phase::WaitReady;
    restartWait(timings_.readyWaitMs);
    setStatus("Connected, waiting for ready to send");
}

void Updates::onReadyToSend(std::uint64_t serial)
{
    if (!ours(serial))
        return;
    // The first ready-to-send starts the request; later ones while Sending hand over whatever the
    // control has not yet taken.
    if (phase_ == Phase::WaitReady) {
        setStatus("Sending request");
        received_.clear();
        // Reset for the new reply, so completeness is judged on this reply's bytes alone.
        replyEnd_.restart(false);
        phase_ = Phase::Sending;
        sendRequest();
    } else if (phase_ == Phase::Sending) {
        sendRequest(); // the control can take the rest now
    }
}

void Updates::sendRequest()
{
    const ControlError e = tcp_->setSendData(requestText_);
    // On would-block the accepted bytes are dropped from the front. For a 120-byte request with 80
    // taken, 40 bytes wait for the next ready-to-send; the phase stays Sending.
    if (e.number == WouldBlock) {
        const int accepted = tcp_->acceptedCount();
        if (accepted > 0)
            requestText_.erase(0, size_t(accepted));
        return; // the next ready-to-send hands over the rest
    }
    if (e.failed()) {
        setStatus("Error " + std::to_string(e.number) + " " + e.text);
        endCheck(true);
        return;
    }
    // Only when the whole request is taken does the check move to Receiving and start the response
    // wait.
    requestText_.clear();
    phase_ = Phase::Receiving;
    restartWait(timings_.responseWaitMs);
    setStatus("Request sent, waiting response");
}

void Updates::onData(std::uint64_t serial, const std::string &data)
{
    // Empty pieces are ignored, so they neither add to the reply nor restart the wait.
    if (!ours(serial) || data.empty())
        return;
    received_ += data;
    replyEnd_.add(data);
    // Data is collected in any phase, but only Receiving restarts the response wait for it.
    if (phase_ == Phase::Receiving) {
        setStatus("Receiving");
        restartWait(timings_.responseWaitMs);
    }
}

void Updates::onDisconnected(std::uint64_t serial, int status, const std::string &text)
{
    if (!ours(serial))
        return;
    // A server that ends its reply with a reset instead of a close has still sent all of it.
    if (status == SocketErrors::ConnectionReset && replyEnd_.complete())
        status = 0;
    if (status != 0) {
        curWinSockStat_ = 15001 + status;
        curWinSockMsg_ = text;
    }
    // The timer is stopped before the result is read; checkResult ends with endCheck(false)
    // because the link is already down.
    waitTimer_->stop();
    setStatus("Disconnected - Checking result");
    checkResult();
}

void Updates::onError(std::uint64_t serial, int code, const std::string &text)
{
    if (!ours(serial))
        return;
    // Refused, host not found and the like end the check at once.
    curWinSockStat_ = code != 0 ? 15001 + code : 0;
    curWinSockMsg_ = text;
    setStatus("Error: " + std::to_string(curWinSockStat_) + " " + curWinSockMsg_);
    endCheck(true);
}

void Updates::onWaitOver()
{
    switch (phase_) {
    case Phase::Connecting:
        setStatus("Failed to make contact within 20 seconds");
        break;
    case Phase::WaitReady:
        setStatus("Failed to get 'ready to send' within 20 seconds");
        break;
    case Phase::Sending:
    case Phase::Receiving:
        setStatus("Timed out waiting for response to complete");
        break;
    // A timeout with no check running changes nothing.
    case Phase::Idle:
        return;
    }
    endCheck(true);
}

void Updates::checkResult()
{
    // A stored status of 2002 is shown as "No Response" rather than as a numbered error.
    if (curWinSockStat_ == 2002) {
        setStatus("No Response");
        endCheck(false);
        return;
    }
    if (curWinSockStat_ != 0) {
        setStatus("Error: " + std::to_string(curWinSockStat_) + " " + curWinSockMsg_);
        endCheck(false);
        return;
    }
    // The reply is parsed from the collected bytes in memory; read errors appear through the
    // critical message box.
    MemoryParseSource source(received_);
    ReadErrorBox box(*prompter_);
    ParseBuffer buffer(source, box);
    HttpReply reply;
    std::string body;
    // Each failure branch sets a status and still reaches CloseParseFile and endCheck below.
    if (!ParseHTTPResponse(buffer, "GET", reply)) {
        setStatus("Error reading file containing received data");
    } else if (reply.statusCode != "200") {
        setStatus("Server problem - status returned as " + reply.statusCode + " " + reply.reason);
    } else if (!buffer.GetParseBuffer(body)) {
        setStatus("Error reading file containing received data");
    } else {
        // The version sits in the first parentheses. "News (2.1) Fixes" gives after = "2.1)
        // Fixes", latest "2.1" and news " Fixes". With no '(' or no ')' after it, the text is
        // shown as it is under "Unexpected information returned".
        const auto open = body.find('(');
        const std::string after = open == std::string::npos ? body : body.substr(open + 1);
        const auto close = open == std::string::npos ? std::string::npos : after.find(')');
        if (close == std::string::npos) {
            setStatus("Unexpected information returned");
            showUpdateText(after);
        } else {
            const std::string latest = after.substr(0, close);
            const std::string news = after.substr(close + 1);
            std::string shown;
            // Compared without regard to ASCII case; any difference, older or newer, counts as a
            // new version.
            if (lowerCase(latest) != lowerCase(ProgramVersion)) {
                shown = std::string("NEW VERSION AVAILABLE") + CRLF + "\tIt is Version " + latest +
                        CRLF;
                newVersion_ = latest;
            } else {
                shown = std::string("Your are running the latest version") + CRLF;
            }
            showUpdateText(shown + news + CRLF);
            setStatus("Check completed");
        }
    }
    buffer.CloseParseFile();
    // Not switched off here: the reply is read only after the link has gone down.
    endCheck(false);
}

void Updates::endCheck(bool switchOff)
{
    // The timer is stopped and the phase set to Idle first, so no later timeout or event can act
    // on the ended check.
    waitTimer_->stop();
    phase_ = Phase::Idle;
    if (switchOff)
        tcp_->setLinkUp(false);
    requestText_.clear();
    received_.clear();
    unsetCursor();
    cmdCheck->setEnabled(true);
    cmdCancel->setText(QStringLiteral("Exit"));
    // Cleared after the move because a moved-from string's contents are unspecified.
    const std::string latest = std::move(newVersion_);
    newVersion_.clear();
    // A slot on checkEnded may delete the window; the guard skips the new-version message in that
    // case.
    QPointer<Updates> self(this);
    emit checkEnded();
    if (!self || latest.empty())
        return;
    QApplication::beep();
    prompter_->tell(ProgramTitle, std::string("NEW VERSION AVAILABLE!") + CRLF +
                                      "You are running Version " + ProgramVersion + CRLF +
                                      "The latest is Version " + latest,
                    BoxIcon::Information);
}

void openUpdateCheck(QWidget *parent)
{
    // The window takes references to these objects and then ownership of them through keep, so
    // both live exactly as long as the window; the timings are the defaults.
    auto tcp = std::make_unique<TcpControl>();
    auto prompter = std::make_unique<QtPrompter>(parent);
    auto *window = new Updates(*tcp, *prompter, newsServerSetting(), {}, parent);
    window->keep(std::move(tcp), std::move(prompter));
    // Deleting the window on close also deletes the connection and prompter it keeps.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
}

} // namespace trawlix
