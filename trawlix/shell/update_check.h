#pragma once
// The update check window `Updates`: one HTTP/1.0 GET of the news file from the news server,
// the latest version compared with the program's, the news text shown.
//
// The check has a TCP connection of its own, so none of its events can reach the link-test
// engine or the progress window. It is driven by the connection's events and one wait timer,
// never by a loop of its own: closing the window (Exit, Abort or the window's close box) ends a
// check in progress and switches its connection off, so no part of a check outlives the
// window. The reply is read from memory, not from the engine's parse file, which a run may be
// using meanwhile.

#include "trawlix/engine/reply_end.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace trawlix {

class Prompter;
class TcpConnection;

// Where the news file is fetched from.
struct NewsServer {
    std::string host;
    std::string port = "80";
};

// The news server's built-in host name.
inline constexpr const char *DefaultNewsHost = "www.trawlix.example";

// The news server as set for this user: the environment variable TRAWLIX_NEWS_SERVER when set,
// else the "NewsServer" value of trawlix.conf in the user's config folder (trawlix/ under
// $XDG_CONFIG_HOME or ~/.config), else DefaultNewsHost; each is "host" or "host:port", the port
// being 80 when none is given.
NewsServer newsServerSetting();

// The three waits of a check; each restarts as the check moves on, the response wait also with
// every piece of the reply that arrives. Tests shrink them.
struct UpdateCheckTimings {
    int connectWaitMs = 20000;
    int readyWaitMs = 20000;
    int responseWaitMs = 20000;
};

class Updates : public QDialog {
    Q_OBJECT
public:
    // tcp: the connection the check uses, which nothing else drives meanwhile; prompter: the new
    // version message. Both must outlive the window.
    Updates(TcpConnection &tcp, Prompter &prompter, NewsServer server,
            UpdateCheckTimings timings = {}, QWidget *parent = nullptr);
    ~Updates() override;

    // Starts one check (as the Check button does, less the button states); it runs on the
    // connection's events and ends with a status text.
    void CheckForUpdates();
    bool checking() const { return phase_ != Phase::Idle; }

    // Keeps these for as long as the window lives (the News command's own connection and
    // message boxes).
    void keep(std::unique_ptr<TcpConnection> tcp, std::unique_ptr<Prompter> prompter);

signals:
    // A check has ended, however it ended.
    void checkEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Phase { Idle, Connecting, WaitReady, Sending, Receiving };

    void checkClicked();
    void exitClicked();
    void abortCheck();
    void onConnected(std::uint64_t serial, int status, const std::string &text);
    void onReadyToSend(std::uint64_t serial);
    void onData(std::uint64_t serial, const std::string &data);
    void onDisconnected(std::uint64_t serial, int status, const std::string &text);
    void onError(std::uint64_t serial, int code, const std::string &text);
    void onWaitOver();
    bool ours(std::uint64_t serial) const;
    void sendRequest();
    void checkResult();
    // Ends the check: the connection is switched off when `switchOff`, the buttons come back and
    // a new version found is announced.
    void endCheck(bool switchOff);
    void setStatus(const std::string &text);
    void showUpdateText(const std::string &text);
    void restartWait(int ms);

    TcpConnection *tcp_;
    Prompter *prompter_;
    NewsServer server_;
    UpdateCheckTimings timings_;
    std::unique_ptr<TcpConnection> ownTcp_;
    std::unique_ptr<Prompter> ownPrompter_;

    Phase phase_ = Phase::Idle;
    std::uint64_t serial_ = 0;
    std::string requestText_;
    std::string received_;
    ReplyEnd replyEnd_; // whether the reply has all it announced, so a reset after it is its end
    int curWinSockStat_ = 0;
    std::string curWinSockMsg_;
    std::string newVersion_; // the latest version when it differs from ours

    QLabel *Label1 = nullptr;
    QPushButton *cmdCheck = nullptr;
    QLabel *lblStatus = nullptr;
    QPlainTextEdit *txtUpdate = nullptr;
    QPushButton *cmdCancel = nullptr;
    QTimer *waitTimer_ = nullptr;
};

// The News command: opens the update check window (not modal; it deletes itself when closed),
// with a TCP connection of its own and the news-server setting.
void openUpdateCheck(QWidget *parent);

} // namespace trawlix
