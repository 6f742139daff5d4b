#pragma once
// The link-test engine: a state machine driven by one single-shot timer. Each tick runs one
// step: a test step (take the next queued reference, look up its URL and host, fetch
// robots.txt, apply exclusions and the speed limit, send HEAD or GET, judge the reply, scan home
// pages) or, while an exchange runs, a connection step. The set-ups that prepare a new test, a
// recheck or a continued test live here too, as they rebuild the engine's in-memory state.
//
// At most one step runs at a time: a tick that arrives while a step is in progress (a modal box
// or an event loop inside a step) re-arms the timer and returns. The host-lookup and TCP events
// only record what happened and re-arm the timer, and only while the engine waits for them.

#include "trawlix/database/progress_counts.h"
#include "trawlix/database/test_database.h"
#include "trawlix/engine/engine_timings.h"
#include "trawlix/engine/http_exchange.h"
#include "trawlix/engine/http_request.h"
#include "trawlix/engine/parse_adapters.h"
#include "trawlix/engine/progress_view.h"
#include "trawlix/engine/result_codes.h"
#include "trawlix/engine/run_hooks.h"
#include "trawlix/engine/site_credentials.h"
#include "trawlix/engine/speed_limit.h"
#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/url_parse.h"
#include "trawlix/platform/host_lookup.h"
#include "trawlix/platform/password_store.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/platform/tcp_connection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

namespace trawlix {

// A document is HTML when its media type (before any ";", trimmed, ignoring case) is text/html.
bool IsHtmlContentType(const std::string &contentType);

// The current date and time as a test records them (RunStarted, RunFinished).
std::string RunDateText();

class LinkTestEngine : public QObject, public HomeSiteTest, private ExchangeTimer {
    Q_OBJECT

public:
    // What the next tick of the step timer does.
    enum class TimerPurpose { None = 0, TestStepTick = 3, ConnectionStepTick = 4 };
    // Where a run stands.
    enum class RunState { Idle, Running, Stopped, Completed, Aborted };
    // The steps of a run, each by its fixed number: 0 to 8 take the next queued reference to its
    // host, 9 to 19 test its URL, 100 to 102 end a run, 200 aborts it. The step in TestStep
    // runs on the next tick of the step timer; any other value runs nothing.
    enum class Step {
        GetNextURL = 0,             // take the next queued reference (a stop is honoured here)
        QuickCheckURL = 1,          // count it when its URL already has a result
        ParseURL = 2,               // parse the URL, find or make its record
        NameAnchorCheck = 3,        // a URL with a name anchor: the document's record
        CheckForHostIP = 4,         // the host and port known?
        StartDNSLookup = 5,         // look the host up (the answer's event arms step 6)
        FinishDNSLookup = 6,        // take the lookup's answer, retry once
        MakeBaseHostEntry = 7,      // store the host's base row
        CreateHostIP = 8,           // the host+port row
        CheckForRobotFile = 9,      // fetch robots.txt of a new host and port
        RobotFileResult = 10,       // read its rules
        CheckIfExcluded = 11,       // skip URLs and robots.txt rules
        TestThisURL = 12,           // HEAD, or GET when the document must be read
        CheckHeadResult = 13,       // judge the HEAD reply
        DoGetForHead = 14,          // GET in place of a HEAD the server does not answer
        CheckGetForHeadResult = 15, // judge that GET
        DoAGet = 16,                // GET of a document to read
        CheckGetResult = 17,        // judge that GET
        ParseDocument = 18,         // scan a home-site page for references
        CollectNameAnchors = 19,    // read a page for its name anchors only
        EndOfRun = 100,             // delete what the run did not use, record the finish time
        AutoReports = 101,          // close the database, make the automatic reports
        RunCompleted = 102,
        SiteUnreached = 103,        // a recheck that reached no starting URL has ended
        RunAborted = 200,
    };

    // Everything the engine works with; each must outlive it.
    struct Outside {
        TestDatabase &db;
        ProgressView &view;
        Prompter &prompter;
        RunControls &controls;
        RunEndReports &reports;
        HostLookup &lookup;
        TcpConnection &tcp;
        PasswordStore &passwords;
    };

    // parseFilePath is the file that receives each reply (in the user's data folder).
    LinkTestEngine(const Outside &outside, std::string parseFilePath,
                   const EngineTimings &timings = {}, QObject *parent = nullptr);
    ~LinkTestEngine() override;

    // ---- set-ups: false after their box, with the database closed ----
    bool NewTestSetup(bool clear);
    bool ReTestSetup();
    bool InterruptedTestSetup();

    // ---- run controls ----
    // Starts a set-up test at step 0 (the Run button after a set-up).
    void startRun();
    // Continues a stopped test, or one loaded from its file after InterruptedTestSetup: opens
    // the tables and resumes at step 0. False when the tables could not be opened.
    bool continueRun();
    // The Stop button: honoured before the next reference is taken up.
    void requestStop() { StopRequested = true; }
    bool stopRequested() const { return StopRequested; }

    // ---- state for the owner, tests and benchmarks ----
    RunState state() const { return state_; }
    int testStep() const { return int(TestStep); }
    bool stepInProgress() const { return inStep_; }
    const HomeSiteList &homeSites() const { return homeSites_; }
    const std::vector<ExclusionEntry> &exclusions() const { return exclusionList_; }
    const ProxySettings &proxy() const { return proxy_; }
    const WinSockStatus &winSockStatus() const { return status_; }
    // The sum of the intervals of the step-timer ticks that ran a step, and their number.
    std::int64_t plannedDelayMs() const { return plannedDelayMs_; }
    std::int64_t ticksRun() const { return ticksRun_; }

    // HomeSiteTest: within one of the starting URLs of the run.
    bool IsHomeSiteURL(const std::string &service, const std::string &host, const std::string &ip,
                       const std::string &port, const std::string &path) override;

    // Arms the step timer for the next test step.
    void ScheduleTestStep(int ms);

private:
    // Starts the step timer of a set-up or continued run at step 0.
    void beginRunning(int firstGapMs);
    // ---- timer and dispatcher (link_test_engine.cpp) ----
    void onMiscTick();
    void onClockTick();
    void RunTestStep();
    bool SaveElapsedTime();
    void honourStop();
    void arm(int ms, TimerPurpose purpose);
    void armConnectionStep(int ms) override;
    void stopTimer() override;
    void exchangeEnded() override;
    void onLookupAnswer(std::uint64_t id, int code, const std::string &description);

    // ---- run and host steps (run_steps.cpp) ----
    void ProcessGetNextURL();
    void ProcessQuickCheckURL();
    void ProcessParseURL();
    void ProcessNameAnchorCheck();
    void ProcessCheckForHostIP();
    void ProcessStartDNSLookup();
    void ProcessFinishDNSLookup();
    void ProcessMakeBaseHostEntry();
    void ProcessCreateHostIP();
    bool insertHostPortRow();
    bool ProcessEndOfRun();
    // A recheck's starting URL has its result: one whose server answered releases the hold on
    // the recheck's writes; the failure of one that did not is kept for the end of the run.
    bool noteStartingURL();
    // Commits what the recheck has written so far: the site has been reached (or the user
    // stopped the recheck, which Continue takes up).
    bool releaseRecheckHold();
    // The end of a recheck that reached none of its starting URLs: its writes are undone, so
    // the completed test stands as it was, and the starting URLs get their new failures.
    bool keepTestOfUnreachedSite();
    void runSiteUnreached();
    void ProcessAutoReports();
    void runCompleted();
    void runAborted();
    bool AskPauseOnWinsockError();
    void clearURLLabels();

    // ---- URL steps (url_steps.cpp) ----
    void ProcessCheckForRobotFile();
    void ProcessRobotFileResult();
    void ProcessCheckIfExcluded();
    void ProcessTestThisURL();
    void ProcessCheckHeadResult();
    void ProcessDoGetForHead();
    void ProcessCheckGetForHeadResult();
    void ProcessDoAGet();
    void ProcessCheckGetResult();
    void ProcessParseDocument(bool fullScan);
    // The writes that judging a reply leads to (its result, the redirect it queues, what the
    // host's rows learn, the removal of the page's old references and the scan of the page)
    // belong together: they begin with the step that judges the reply and end with that step,
    // or with the scan it hands on to. Stored one without the other, a page would stand as
    // tested with its references missing, and Continue would never scan it again.
    bool beginReplyWrites();
    void endReplyWrites();
    // What an exchange came to: the exchange failed (its code and text are in replyCode_ and
    // replyText_), a reply came (its status, or 2008 for a redirect without a location), or
    // reading the reply or storing a redirect failed and has been reported.
    enum class Response { ConnectionError = 1, HttpReply = 2, FailureReported = 3 };
    Response InterpretResponse();
    void CheckGetResponse(bool plainGet);
    bool storeWork(Step next);
    void storeRedirectResult();
    void storeConnectionFailure(UniqueURLEntry &work, bool afterGet);
    void setRequestTarget(const UniqueURLEntry &record);
    void setRequestDocument(const UniqueURLEntry &record);
    // Applies the speed limit to the request's server; true when held back (the engine then
    // goes back to step 0 after the pause, the reference staying queued).
    bool heldBySpeedLimit();
    void startExchange(Step judgingStep, const std::string &label);
    bool isHomeHtml(const UniqueURLEntry &record) const;

    // ---- set-ups (test_setups.cpp) ----
    // Looks a host up and waits for the answer, at most WaitConnect seconds. On failure shows
    // the box (heading, label and name, code, message) and closes the database.
    bool lookupNow(const std::string &host, std::string &address, const std::string &heading,
                   const std::string &labelAndName);
    bool buildHomeSiteList(bool queueAndLookUp);
    bool setUpProxy(const std::string &setupName);
    // NewTestSetup's work, while its writes are held together.
    bool prepareNewTest(bool clear);
    // Shows a critical box, closes the database and answers false.
    bool setupFailure(const std::string &text);

    Outside out_;
    TestDatabase &db_;
    ProgressView &view_;
    std::string parseFilePath_;
    EngineTimings timings_;

    QTimer tmrMisc_;
    QTimer tmrClock_;
    TimerPurpose purpose_ = TimerPurpose::None;
    int armedMs_ = 0;
    bool inStep_ = false;
    std::int64_t plannedDelayMs_ = 0;
    std::int64_t ticksRun_ = 0;

    RunState state_ = RunState::Idle;
    Step TestStep = Step::GetNextURL;
    bool StopRequested = false;
    bool ClockTicked = false;

    SiteEntry CurrentSiteEntry;
    UrlParts ParsedReference;
    std::string parseMessage_;
    UniqueURLEntry CurrentURLRecord;
    UniqueURLEntry WorkURLRecord;
    HostIPEntry CurrentHostEntry;
    bool AnchorMode = false;
    int LookupTries = 0;
    // The automatic reports of the completed run were all written (or none were asked for).
    bool reportsWritten_ = true;
    // The host+port row waits to be stored until robots.txt has been fetched, so that a stop or
    // a speed-limit pause before that fetch leaves the fetch to be done.
    bool hostRowPending_ = false;
    // ReTestSetup holds its writes for the NewTestSetup that follows it.
    bool recheckHeld_ = false;
    // A recheck's writes, its reset included, stay held (uncommitted) until one of its starting
    // URLs is found to answer: a recheck of a site that is down, or a kill before it got an
    // answer, leaves the completed test as it was.
    bool recheckHolding_ = false;
    std::vector<UniqueURLEntry> unreachedStarts_;
    // beginReplyWrites opened a level of writes held together that endReplyWrites has to end.
    bool replyWritesOpen_ = false;

    WinSockStatus status_;
    bool lookupWaiting_ = false;
    bool setupLookupWaiting_ = false;
    QEventLoop *setupLoop_ = nullptr;

    HomeSiteList homeSites_;
    std::vector<ExclusionEntry> exclusionList_;
    ProxySettings proxy_;

    HttpRequest request_;
    std::string ExchangeLabel;
    CredentialSearch credentials_;
    SpeedLimit speedLimit_;
    QElapsedTimer runTime_;
    HttpReply reply_;
    int replyCode_ = 0;
    std::string replyText_;

    ViewParseProgress parseProgress_;
    PrompterParseErrorBox parseErrorBox_;
    FileParseSource parseSource_;
    ParseBuffer parseBuffer_;
    HttpExchange exchange_;
};

} // namespace trawlix
