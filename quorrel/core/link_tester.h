#pragma once
// The link test: takes each HTML file of a test in turn, extracts its links and tests each one
// over a LinkSocket of its own (an HTTP/1.0 GET for http, the same inside a secure connection for
// https, on port 443 where the link names none; a bare connection for ftp), and writes
// what its filter selects to the results log. A link is requested as a browser reads it
// (requestUrl in link_text.h, in its page's charset, or in the one startTest names for it); the
// log names it as the page writes it.
//
// Everything is driven from the event loop: a step timer (100 ms as designed) advances the test
// by at most one link or one file per tick, and a host timer limits the wait for each link
// (lookup, connect and reply together). Socket events only record what arrived and finish the
// link; the next link starts at the next tick.
//
// The log, line by line (every line ends in CR LF):
//   "Start of test <time>", empty line
//   "<Testing: <file>"
//   "\"<url>\" ><anchor><"  and right after it  "*<result text>"  (per reported link)
//   ">Results for <file>: URLs tested: <n>. URL errors: <n>.", empty line  (written when the
//       next file starts or the test ends, so a file without links costs one tick)
//   "End of test: <time>", empty line   or   "Testing Stopped by User"

#include "quorrel/core/host_lookup.h"
#include "quorrel/core/link_extraction.h"
#include "quorrel/core/prompter.h"
#include "quorrel/core/link_target.h"
#include "quorrel/core/results_log.h"
#include "suite/net/secure_channel.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace quorrel {

class LinkSocket;

// Where the test shows its progress: the status panes, the activity bar, the progress dialog
// and the beeps. Every member does nothing unless a display overrides it.
class TestDisplay {
public:
    virtual ~TestDisplay() = default;
    virtual void setConnectionStatus(const QString &) {}  // status pane 1
    virtual void setMethodStatus(const QString &) {}      // status pane 2
    virtual void setActivity(bool /*full*/) {}            // the blinking bar in pane 3
    virtual void progressOpen(int /*fileCount*/) {}
    virtual void progressFile(const QString & /*path*/, int /*number*/, int /*count*/) {}
    virtual void progressFileStep() {}                     // file bar one on, link bar emptied
    virtual void progressUrlRange(int /*count*/) {}
    virtual void progressUrl(const std::string & /*url*/, const std::string & /*anchor*/,
                             int /*number*/, int /*count*/) {}
    virtual void progressUrlStep() {}
    virtual void progressClose() {}
    virtual void beep() {}
    virtual void exclamationBeep() {}
};

struct TesterTimings {
    int stepMs = 100;           // the step timer
    int defaultTimeoutMs = 15000;
};

// Formats a moment as the log writes it (long weekday, month, day, year and time).
std::string logTime(const QDateTime &moment);

class LinkTester : public QObject {
    Q_OBJECT

public:
    LinkTester(ResultsLog &log, HostLookup &lookup, Prompter &prompter, QObject *parent = nullptr);
    ~LinkTester() override;

    void setDisplay(TestDisplay *display);
    void setStepInterval(int ms);
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setFilter(const std::string &filter) { filter_ = filter; }
    const std::string &filter() const { return filter_; }
    // The wait for one link, in milliseconds; used from the next link on.
    void setHostTimeoutMs(int ms) { hostTimeoutMs_ = ms; }
    int hostTimeoutMs() const { return hostTimeoutMs_; }
    // Authorities trusted besides the system's store for https links (tests only). What they need
    // is got ready at once, off this thread.
    void setTlsTrust(const suite::TlsTrust &trust)
    {
        trust_ = trust;
        suite::prepareTrust(trust_);
    }

    // Starts a test of one file (neither flag), of the HTML files of its folder (allFiles) or of
    // its folder tree (recurse, whatever allFiles says). Does nothing while a test runs. Each link
    // is read in its page's charset; linkCharsets, in a test of one file, names the charset of
    // each of its links in page order instead (a re-test page, whose links came from other pages).
    void startTest(const QString &path, bool recurse, bool allFiles,
                   std::vector<suite::PageCharset> linkCharsets = {});
    // Stops a running test: no results line for the file in hand, no result for the link.
    void stopTest();

    bool isRunning() const { return stepTimerOn_; }
    // A test has ended or been stopped since the last start (or clearTestFinished).
    bool testFinished() const { return testFinished_; }
    void clearTestFinished();
    // A code outside the table was reported since the test started.
    bool unknownCode() const { return unknownCode_; }
    // Ticks of the step timer since the test started.
    int stepsFired() const { return stepsFired_; }

signals:
    void runningChanged(bool running);
    void testFinishedChanged(bool finished);

private:
    void testStep();
    void testUrl();
    unsigned startRequest();
    void onConnectDone(unsigned code);
    void onReadyRead();
    void onClosedByPeer();
    void evaluateReply();
    void failUrl(unsigned code);
    void resetTest();
    void closeConnection();
    void releaseSocket();
    void stopHostTimer();
    void stopStepTimer();
    void setFinished(bool finished);
    std::string codeToText(unsigned code);
    void appendLinkLine();
    void appendResultsLine();
    bool statusLineComplete() const;

    ResultsLog &log_;
    HostLookup &lookup_;
    Prompter &prompter_;
    TestDisplay nullDisplay_;
    TestDisplay *display_ = &nullDisplay_;
    std::function<QDateTime()> clock_;

    QTimer *stepTimer_;
    QTimer *hostTimer_;
    bool stepTimerOn_ = false;
    bool inStep_ = false;

    std::string filter_;
    int hostTimeoutMs_ = 15000;

    Scheme scheme_ = Scheme::Http;
    int linksInFile_ = 0;
    int filesAtStart_ = 0;
    bool unknownCode_ = false;
    bool progressOpen_ = false;
    LinkSocket *socket_ = nullptr;
    std::deque<QString> fileList_;
    std::deque<std::string> urlList_;
    std::deque<std::string> anchorList_;
    std::deque<suite::PageCharset> charsetList_;  // the charset each link of urlList_ is read in
    std::vector<suite::PageCharset> linkCharsets_;  // given to startTest
    bool requestPending_ = false;
    QString currentFile_;
    std::string reply_;
    std::string requestUrl_;  // the link in hand as a browser requests it
    LinkTarget target_;       // where it is fetched
    suite::TlsTrust trust_;
    int errors_ = -1;
    bool testFinished_ = false;
    int blink_ = 0; // the activity bar's count: set once, it goes on from test to test
    int stepsFired_ = 0;
};

} // namespace quorrel
