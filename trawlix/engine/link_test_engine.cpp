// The engine's timers, the dispatcher that runs one step per tick, the stop, the run clock and
// the host-lookup events.

#include "trawlix/engine/link_test_engine.h"

#include "trawlix/platform/date_text.h"
#include "trawlix/platform/socket_errors.h"
#include "trawlix/platform/write_error.h"

#include <QDateTime>

namespace trawlix {

// Members are built in declaration order. parseSource_ reads parseFilePath_, parseBuffer_ uses
// parseSource_ and parseErrorBox_, and exchange_, built last, takes this engine as its timer, so
// that order must be kept.
LinkTestEngine::LinkTestEngine(const Outside &outside, std::string parseFilePath,
                               const EngineTimings &timings, QObject *parent)
    : QObject(parent), out_(outside), db_(outside.db), view_(outside.view),
      parseFilePath_(std::move(parseFilePath)), timings_(timings),
      speedLimit_(timings.speedWindowMs), parseProgress_(outside.view),
      parseErrorBox_(outside.prompter), parseSource_(parseFilePath_),
      parseBuffer_(parseSource_, parseErrorBox_),
      exchange_(outside.tcp, outside.view, *this, status_, parseFilePath_, timings_)
{
    // Single-shot: nothing runs unless a step or an event re-arms it through arm.
    tmrMisc_.setSingleShot(true);
    tmrMisc_.setTimerType(Qt::PreciseTimer);
    connect(&tmrMisc_, &QTimer::timeout, this, &LinkTestEngine::onMiscTick);
    // The clock timer repeats, and only beginRunning starts it.
    tmrClock_.setInterval(timings_.clockTickMs);
    connect(&tmrClock_, &QTimer::timeout, this, &LinkTestEngine::onClockTick);
    // Both signals reach one slot, which drops answers by request id.
    connect(&out_.lookup, &HostLookup::requestComplete, this, &LinkTestEngine::onLookupAnswer);
    connect(&out_.lookup, &HostLookup::error, this, &LinkTestEngine::onLookupAnswer);
    // The database asks this engine for home-site tests until the destructor clears it.
    db_.setHomeSiteTest(this);
    runTime_.start();
}

LinkTestEngine::~LinkTestEngine()
{
    // The timers stop first, so no tick runs while the parse file closes and the registration is
    // cleared.
    tmrMisc_.stop();
    tmrClock_.stop();
    parseBuffer_.CloseParseFile();
    db_.setHomeSiteTest(nullptr);
}

std::string RunDateText()
{
    return generalDateText(QDateTime::currentDateTime());
}

bool LinkTestEngine::IsHomeSiteURL(const std::string &service, const std::string &host,
                                   const std::string &ip, const std::string &port,
                                   const std::string &path)
{
    // Judged against the run's starting URLs in homeSites_.
    return trawlix::IsHomeSiteURL(service, host, ip, port, path, homeSites_);
}

// ---- timer ----

void LinkTestEngine::arm(int ms, TimerPurpose purpose)
{
    purpose_ = purpose;
    // A negative delay is armed as 0.
    armedMs_ = ms < 0 ? 0 : ms;
    tmrMisc_.start(armedMs_);
}

void LinkTestEngine::ScheduleTestStep(int ms)
{
    arm(ms, TimerPurpose::TestStepTick);
}

void LinkTestEngine::armConnectionStep(int ms)
{
    arm(ms, TimerPurpose::ConnectionStepTick);
}

void LinkTestEngine::stopTimer()
{
    tmrMisc_.stop();
}

void LinkTestEngine::exchangeEnded()
{
    if (const int error = exchange_.workFileError()) {
        // A reply that could not be stored whole is no result: the run ends as it does when
        // the test database refuses a write, and the reference stays to be tested.
        out_.prompter.tell(ProgramTitle,
                           "An error has occurred while writing the temporary 'parse file'\r\n"
                           "File: " + exchange_.workFilePath() + "\r\nError: " +
                               std::to_string(error) + " " + writeFailureReason(error),
                           BoxIcon::Critical);
        TestStep = Step::RunAborted;
    }
    // The next test step is always armed. After a work-file error it is RunAborted, whose tick
    // ends the run.
    ScheduleTestStep(timings_.stepGapMs);
}

void LinkTestEngine::onMiscTick()
{
    if (inStep_) {
        // A step is in progress (an event loop runs inside it): come back later.
        tmrMisc_.start(armedMs_);
        return;
    }
    // Only ticks that run a step count toward plannedDelayMs_ and ticksRun_.
    plannedDelayMs_ += armedMs_;
    ++ticksRun_;
    inStep_ = true;
    switch (purpose_) {
    case TimerPurpose::TestStepTick: RunTestStep(); break;
    case TimerPurpose::ConnectionStepTick: exchange_.RunConnectionStep(); break;
    case TimerPurpose::None: break;
    }
    inStep_ = false;
}

// ---- dispatcher ----

void LinkTestEngine::RunTestStep()
{
    // Steps that start a lookup or an exchange leave re-arming to its events, and the end steps
    // and unknown values arm nothing.
    bool rearm = true;
    switch (TestStep) {
    case Step::GetNextURL:
        // On a failed save TestStep is already RunAborted, and the re-arm runs it.
        if (!SaveElapsedTime())
            break;
        if (StopRequested) {
            honourStop();
            // honourStop either sets RunAborted, which must still run, or leaves the run stopped
            // with the timer idle until continueRun.
            rearm = TestStep == Step::RunAborted;
            break;
        }
        view_.setDocProc("No Document in Process");
        view_.clearBytesCount();
        ProcessGetNextURL();
        break;
    case Step::QuickCheckURL: ProcessQuickCheckURL(); break;
    case Step::ParseURL: ProcessParseURL(); break;
    case Step::NameAnchorCheck: ProcessNameAnchorCheck(); break;
    case Step::CheckForHostIP: ProcessCheckForHostIP(); break;
    case Step::StartDNSLookup:
        ProcessStartDNSLookup();
        // onLookupAnswer arms the next tick once the answer comes.
        rearm = false;
        break;
    case Step::FinishDNSLookup: ProcessFinishDNSLookup(); break;
    case Step::MakeBaseHostEntry: ProcessMakeBaseHostEntry(); break;
    case Step::CreateHostIP: ProcessCreateHostIP(); break;
    case Step::CheckForRobotFile:
        if (StopRequested) {
            // Going back to GetNextURL lets the next tick honour the stop.
            TestStep = Step::GetNextURL;
            break;
        }
        ProcessCheckForRobotFile();
        rearm = false;
        break;
    case Step::RobotFileResult: ProcessRobotFileResult(); break;
    case Step::CheckIfExcluded:
        if (StopRequested) {
            TestStep = Step::GetNextURL;
            break;
        }
        view_.setDocProc("No Document in Process");
        view_.clearBytesCount();
        ProcessCheckIfExcluded();
        break;
    case Step::TestThisURL:
        ProcessTestThisURL();
        rearm = false;
        break;
    case Step::DoGetForHead:
        ProcessDoGetForHead();
        rearm = false;
        break;
    case Step::CheckHeadResult: ProcessCheckHeadResult(); break;
    case Step::CheckGetForHeadResult: ProcessCheckGetForHeadResult(); break;
    case Step::DoAGet:
        ProcessDoAGet();
        rearm = false;
        break;
    case Step::CheckGetResult: ProcessCheckGetResult(); break;
    case Step::ParseDocument: ProcessParseDocument(true); break;
    case Step::CollectNameAnchors: ProcessParseDocument(false); break;
    case Step::EndOfRun:
        if (!ProcessEndOfRun())
            TestStep = Step::RunAborted;
        break;
    case Step::AutoReports:
        // The database is closed before the reports are made; if it cannot close, the run aborts.
        if (db_.CloseDataBase())
            ProcessAutoReports();
        else
            TestStep = Step::RunAborted;
        break;
    case Step::RunCompleted:
        runCompleted();
        rearm = false;
        break;
    case Step::SiteUnreached:
        runSiteUnreached();
        rearm = false;
        break;
    case Step::RunAborted:
        runAborted();
        rearm = false;
        break;
    default: rearm = false; break;
    }
    // Runs after every step, whichever ran, to end a level of reply writes that beginReplyWrites
    // opened.
    endReplyWrites();
    if (rearm)
        ScheduleTestStep(timings_.stepGapMs);
}

// ---- run control ----

void LinkTestEngine::beginRunning(int firstGapMs)
{
    // The limit is taken from the current configuration and its history emptied on each start or
    // continue.
    speedLimit_.configure(db_.Config.NoSpeedLimit, db_.Config.MaxPerMin);
    speedLimit_.ResetSpeedLimitList();
    StopRequested = false;
    // No level of reply writes carries over from an earlier run.
    replyWritesOpen_ = false;
    TestStep = Step::GetNextURL;
    state_ = RunState::Running;
    ScheduleTestStep(firstGapMs);
    tmrClock_.start();
}

void LinkTestEngine::startRun() { beginRunning(timings_.stepGapMs); }

bool LinkTestEngine::continueRun()
{
    // Opening the tables comes first; a continued run waits continueGapMs before its first step.
    if (!db_.OpenAllTables())
        return false;
    beginRunning(timings_.continueGapMs);
    return true;
}

void LinkTestEngine::honourStop()
{
    // The minutes already counted stay in Config.
    tmrClock_.stop();
    state_ = RunState::Stopped;
    // A stopped recheck is continued as it stands, site reached or not.
    if (!releaseRecheckHold() || !db_.CloseDataBase()) {
        TestStep = Step::RunAborted;
        return;
    }
    db_.resetToTestList();
    view_.setStatus("Stopped");
    view_.setOperation("Stopped");
    out_.controls.showDBState("Incomplete Test");
    out_.controls.showTestStopped();
}

// ---- run clock ----

void LinkTestEngine::onClockTick()
{
    ClockTicked = true;
    TestConfiguration &c = db_.Config;
    // The clock rolls 59 minutes over into an hour, so 1 h 59 becomes 2 h 0. Hours stops at
    // INT16_MAX.
    if (c.Minutes >= 59) {
        c.Minutes = 0;
        if (c.Hours < INT16_MAX)
            ++c.Hours;
    } else {
        ++c.Minutes;
    }
}

bool LinkTestEngine::SaveElapsedTime()
{
    // Nothing has ticked since the last save.
    if (!ClockTicked)
        return true;
    if (db_.UpdateINI("Minutes", std::to_string(db_.Config.Minutes)) &&
        db_.UpdateINI("Hours", std::to_string(db_.Config.Hours))) {
        // Cleared only once both values are written.
        ClockTicked = false;
        return true;
    }
    TestStep = Step::RunAborted;
    return false;
}

// ---- host lookups ----

void LinkTestEngine::onLookupAnswer(std::uint64_t id, int code, const std::string &description)
{
    // An answer for an earlier request id belongs to an abandoned lookup.
    if (id != out_.lookup.requestId())
        return; // an abandoned lookup
    // A test step's wait is served before a set-up's. The tick is armed only while the engine is
    // still at FinishDNSLookup.
    if (lookupWaiting_) {
        lookupWaiting_ = false;
        status_ = {SocketErrors::storedLookupCode(code), description};
        if (TestStep == Step::FinishDNSLookup)
            arm(timings_.lookupEventGapMs, TimerPurpose::TestStepTick);
    } else if (setupLookupWaiting_) {
        setupLookupWaiting_ = false;
        status_ = {SocketErrors::storedLookupCode(code), description};
        // Ends the nested event loop a set-up waits in for its answer.
        if (setupLoop_)
            setupLoop_->quit();
    }
}

} // namespace trawlix
