// The run and host steps: take the next queued reference, count it when its URL already has a
// result, parse it, check name anchors, find or look up its host; the end of a run, its abort,
// and the pause question after a dropped connection.

#include "trawlix/engine/link_test_engine.h"
#include "trawlix/engine/stored_codes.h"
#include "trawlix/common/result_texts.h"

#include <QCoreApplication>

#include <cstdlib>
#include <utility>

namespace trawlix {

namespace {

// Copies the URL and every parsed part into the record and leaves its result fields as they were.
void setParsedParts(UniqueURLEntry &r, const std::string &url, const UrlParts &p)
{
    r.URL = url;
    r.ParsedService = p.service;
    r.ParsedHost = p.host;
    r.ParsedIP = p.ip;
    r.ParsedPort = p.port;
    r.ParsedPath = p.path;
    r.ParsedFile = p.file;
    r.ParsedName = p.name;
}

// Stored codes are right-aligned decimal text; atoi skips the leading blanks and gives 0 for empty
// or non-numeric text, which every caller here reads as no failure.
int numberOf(const std::string &text)
{
    return std::atoi(text.c_str());
}

} // namespace

// Empties the service, host, address and port labels, so a new URL shows none of the previous
// URL's parts.
void LinkTestEngine::clearURLLabels()
{
    view_.setService({});
    view_.setHost({});
    view_.setHostIP({});
    view_.setPort({});
}

// A failed read aborts the run, and a RecNumber of 0 means no reference is left, which ends the
// run. hostRowPending_ is cleared first, so a host row put off for robots.txt does not carry over
// to the next reference.
void LinkTestEngine::ProcessGetNextURL()
{
    view_.setOperation("Get next URL to test");
    view_.repaintNow();
    hostRowPending_ = false;
    if (!db_.GetNextURLToTest(CurrentSiteEntry)) {
        TestStep = Step::RunAborted;
        return;
    }
    if (CurrentSiteEntry.RecNumber == 0) {
        TestStep = Step::EndOfRun;
        return;
    }
    clearURLLabels();
    view_.setURL(CurrentSiteEntry.FullRefURL);
    view_.repaintNow();
    TestStep = Step::QuickCheckURL;
}

void LinkTestEngine::ProcessQuickCheckURL()
{
    view_.setOperation("See if tested");
    int16_t type = 0;
    // type is the stored result type of the URL; ResultNone or ResultToTest means it still has to
    // be parsed and tested.
    if (!db_.QuickCheckUniqueURL(CurrentSiteEntry.FullRefURL, type)) {
        TestStep = Step::RunAborted;
        return;
    }
    if (type == ResultNone || type == ResultToTest) {
        TestStep = Step::ParseURL;
        return;
    }
    // While a recheck holds its writes, a starting URL that has a result is noted. A reached one
    // releases the hold, and an unreached one is kept for the report at the end.
    if (recheckHolding_ && CurrentSiteEntry.ReferenceType == "start" && !noteStartingURL()) {
        TestStep = Step::RunAborted;
        return;
    }
    ProgressCounts &c = db_.Counts;
    const int32_t refs = CurrentSiteEntry.RefCount;
    // Each result counts all RefCount occurrences of the reference. A warning counts as good and
    // as a warning: RefCount 3 adds 3 to Good and 3 to Warnings.
    switch (type) {
    case ResultGood: c.Good += refs; break;
    case ResultSkipped: c.Skipped += refs; break;
    case ResultBroken: c.Broken += refs; break;
    case ResultCant: c.Cant += refs; break;
    case ResultWarning:
        c.Good += refs;
        c.Warnings += refs;
        break;
    default: break;
    }
    // Only a reference still marked to test moves from Left to Checked, so a reference that was
    // already counted is not counted twice.
    if (CurrentSiteEntry.DoTest) {
        CurrentSiteEntry.DoTest = false;
        CurrentSiteEntry.Tested = true;
        c.Left -= refs;
        c.Checked += refs;
    }
    view_.setOperation("Tested - update tables");
    db_.ShowProgressCounts();
    // Going back to GetNextURL means each queued reference leaves through this step once its URL
    // has a result.
    TestStep = db_.UpdateSiteTable(CurrentSiteEntry) ? Step::GetNextURL : Step::RunAborted;
}

void LinkTestEngine::ProcessParseURL()
{
    view_.setOperation("Parsing URL");
    // code is nonzero when the URL cannot be parsed or names a scheme or script the test does not
    // fetch. A code of 0 leaves the type ResultToTest, with an empty code and message.
    const std::uint16_t code =
        ParseURL(CurrentSiteEntry.FullRefURL, ParsedReference, parseMessage_, db_.Config.DoCGI);
    int16_t type = ResultToTest;
    std::string text;
    std::string message;
    if (code != 0) {
        // A scheme the test does not fetch, or a script while DoCGI is off, is "can't check"; any
        // other parse code is broken.
        type = ResultCodes::isCantCheck(code) ? ResultCant : ResultBroken;
        text = std::to_string(code);
        message = parseMessage_;
    }

    view_.setOperation("Get/Create Unique URL record");
    CurrentURLRecord = UniqueURLEntry{};
    CurrentURLRecord.URL = CurrentSiteEntry.FullRefURL;
    if (!db_.RetrieveUniqueURL(CurrentURLRecord)) {
        TestStep = Step::RunAborted;
        return;
    }
    const UrlParts &p = ParsedReference;
    UniqueURLEntry &r = CurrentURLRecord;
    bool stored = false;
    // An existing record keeps its other fields and takes the new parse result. Its parts are
    // rewritten only when one of them differs, and its anchor flag and credentials are reset.
    if (r.ResultType != ResultNone) {
        if (r.ParsedService != p.service || r.ParsedHost != p.host || r.ParsedIP != p.ip ||
            r.ParsedPort != p.port || r.ParsedPath != p.path || r.ParsedFile != p.file ||
            r.ParsedName != p.name) {
            setParsedParts(r, CurrentSiteEntry.FullRefURL, p);
        }
        r.NameAnchors = false;
        r.UserID.clear();
        r.Password.clear();
        r.ResultCode = text;
        r.ResultType = type;
        r.ResultMessage = message;
        stored = db_.UpdateUniqueURL(r);
    } else {
        // A URL seen for the first time gets a fresh record holding its parts and its parse
        // result.
        r = UniqueURLEntry{};
        setParsedParts(r, CurrentSiteEntry.FullRefURL, p);
        r.ResultCode = text;
        r.ResultType = type;
        r.ResultMessage = message;
        stored = db_.InsertIntoUniqueURL(r);
    }
    if (!stored) {
        TestStep = Step::RunAborted;
        return;
    }
    // A parse failure is stored by now, so QuickCheckURL finds it and counts it. For example, an
    // unfetched scheme is counted under Cant.
    if (r.ResultType != ResultToTest) {
        TestStep = Step::QuickCheckURL;
        return;
    }
    // WorkURLRecord is the record the exchange fills. A URL with a name part first has its
    // document checked without that part.
    WorkURLRecord = CurrentURLRecord;
    view_.setService(p.service);
    view_.setHost(p.host);
    view_.setHostIP(p.ip);
    view_.setPort(EffectivePort(p.service, p.port));
    AnchorMode = !p.name.empty();
    TestStep = AnchorMode ? Step::NameAnchorCheck : Step::CheckForHostIP;
}

void LinkTestEngine::ProcessNameAnchorCheck()
{
    view_.setOperation("Checking on name anchor");
    const UrlParts &p = ParsedReference;
    std::string document = p.service + (p.host.empty() ? p.ip : p.host);
    if (!p.port.empty()) {
        document += ':';
        document += p.port;
    }
    document += p.path + p.file;

    // The document's own record is the one that gets tested; the anchor URL's record takes a
    // result later.
    WorkURLRecord = CurrentURLRecord;
    WorkURLRecord.URL = document;
    WorkURLRecord.ParsedName.clear();
    UniqueURLEntry found;
    found.URL = document;
    if (!db_.RetrieveUniqueURL(found)) {
        TestStep = Step::RunAborted;
        return;
    }
    // A new document is inserted to be tested, and a queued one goes straight on to the host
    // check. A good document is judged by its anchors, and any other result of the document
    // becomes the anchor URL's result at once.
    switch (found.ResultType) {
    case ResultNone:
        WorkURLRecord.ResultType = ResultToTest;
        WorkURLRecord.ResultCode.clear();
        WorkURLRecord.ResultMessage.clear();
        WorkURLRecord.DocumentType.clear();
        WorkURLRecord.DocumentSize = 0;
        WorkURLRecord.LastModDate.clear();
        WorkURLRecord.NameAnchors = false;
        TestStep = db_.InsertIntoUniqueURL(WorkURLRecord) ? Step::CheckForHostIP : Step::RunAborted;
        return;
    case ResultToTest:
        TestStep = Step::CheckForHostIP;
        return;
    case ResultGood:
        // With NameAnchors unset, the document is fetched to look for the anchor. With it set, the
        // anchor URL is stored as broken, with AnchorNotFound padded to five characters.
        if (!found.NameAnchors) {
            TestStep = Step::CheckForHostIP;
            return;
        }
        AnchorMode = false;
        CurrentURLRecord.ResultCode = PadResultCode(ResultCodes::AnchorNotFound);
        CurrentURLRecord.ResultType = ResultBroken;
        CurrentURLRecord.ResultMessage = ResultTexts::AnchorNotFound;
        break;
    default:
        CurrentURLRecord.ResultCode = found.ResultCode;
        CurrentURLRecord.ResultType = found.ResultType;
        CurrentURLRecord.ResultMessage = found.ResultMessage;
        break;
    }
    // Back to QuickCheckURL, which finds the stored result and counts it.
    TestStep = db_.UpdateUniqueURL(CurrentURLRecord) ? Step::QuickCheckURL : Step::RunAborted;
}

void LinkTestEngine::ProcessCheckForHostIP()
{
    view_.setOperation("See if we have the host IP");
    const UrlParts &p = ParsedReference;
    // The first search is for the row of this host and address at the URL's effective port.
    CurrentHostEntry = HostIPEntry{};
    CurrentHostEntry.HostName = p.host;
    CurrentHostEntry.HostIP = p.ip;
    CurrentHostEntry.HostPort = EffectivePort(p.service, p.port);
    bool found = false;
    if (!db_.RetrieveFromHostIP(CurrentHostEntry, found)) {
        TestStep = Step::RunAborted;
        return;
    }
    if (found) {
        // The row may be another name's at the same address and port (a row is found by its
        // address when the URL has none): a failed check or handshake of that name says nothing
        // of this one.
        const int failure = numberOf(CurrentHostEntry.WinSockStat);
        // A stored failure is reused unless it is bound to a name and the row belongs to another
        // name. Such a row is passed by, and the URL goes on to CheckIfExcluded.
        if (failure != 0 && !(IsNameBoundResult(failure) && CurrentHostEntry.HostName != p.host)) {
            WorkURLRecord.ResultCode = PadResultCode(CurrentHostEntry.WinSockStat);
            WorkURLRecord.ResultType = ResultBroken;
            WorkURLRecord.ResultMessage = CurrentHostEntry.WinSockMsg;
            TestStep = db_.UpdateUniqueURL(WorkURLRecord) ? Step::QuickCheckURL : Step::RunAborted;
            return;
        }
        view_.setHostIP(CurrentHostEntry.HostIP);
        TestStep = Step::CheckIfExcluded;
        return;
    }
    // With no port row, the search turns to the host's base row, stored with port "-", which holds
    // the lookup result.
    CurrentHostEntry = HostIPEntry{};
    CurrentHostEntry.HostName = p.host;
    CurrentHostEntry.HostIP = p.ip;
    CurrentHostEntry.HostPort = "-";
    if (!db_.RetrieveFromHostIP(CurrentHostEntry, found)) {
        TestStep = Step::RunAborted;
        return;
    }
    // A base row means the host was already looked up. A URL with only an address needs no lookup,
    // so it is recorded as OK with no host name.
    if (found) {
        TestStep = Step::CreateHostIP;
    } else if (p.host.empty()) {
        CurrentHostEntry.HostName.clear();
        CurrentHostEntry.WinSockStat = "0";
        CurrentHostEntry.WinSockMsg = "OK";
        TestStep = Step::MakeBaseHostEntry;
    } else {
        LookupTries = 0;
        TestStep = Step::StartDNSLookup;
    }
}

void LinkTestEngine::ProcessStartDNSLookup()
{
    view_.setOperation("Do DNS lookup for Host address");
    const UrlParts &p = ParsedReference;
    // When the proxy resolves names, a lookup is made only for a host on the no-proxy list whose
    // port matches; a listed entry with an empty host matches nothing.
    bool lookUp = !(proxy_.UseProxy && proxy_.ProxyDNS);
    if (!lookUp) {
        const std::string port = EffectivePort(p.service, p.port);
        for (const ProxyHostEntry &e : proxy_.NoProxyHosts) {
            if (e.Host.empty() || e.Host != p.host)
                continue;
            if (NoProxyPortMatches(e.Port, p.service, port)) {
                lookUp = true;
                break;
            }
        }
    }
    CurrentHostEntry.HostName = p.host;
    CurrentHostEntry.HostIP.clear();
    status_ = {};
    if (lookUp) {
        if (!out_.lookup.winsockLoaded())
            out_.lookup.setWinsockLoaded(true);
        // The wait is WaitConnect seconds and at least one, so a WaitConnect of 0 gives one
        // second. The step and the waiting flag are set before the lookup is started.
        TestStep = Step::FinishDNSLookup;
        lookupWaiting_ = true;
        // The answer's event arms the next step; this tick comes only if none arrives in time.
        ScheduleTestStep(std::max<int>(1, db_.Config.WaitConnect) * timings_.secondMs);
        out_.lookup.setHostName(p.host);
        return;
    }
    // Without a lookup, the base row is stored with status 0 and no address.
    CurrentHostEntry.WinSockStat = "0";
    CurrentHostEntry.WinSockMsg.clear();
    TestStep = Step::MakeBaseHostEntry;
    ScheduleTestStep(timings_.stepGapMs);
}

void LinkTestEngine::ProcessFinishDNSLookup()
{
    if (lookupWaiting_) {
        // No answer in time: the lookup is abandoned as one that found no address.
        lookupWaiting_ = false;
        status_ = {ResultCodes::NoDns, ResultCodes::lookupFailureText(ResultCodes::NoDns)};
    }
    if (status_.stat != 0) {
        if (ResultCodes::isLookupFailure(status_.stat)) {
            // LookupTries counts from 0. The first failure (tries 0) starts the lookup again, and
            // the second (tries 1) is stored with the test's own text, so HostNotFound twice
            // stores "Host not found".
            const int tries = LookupTries++;
            if (tries != 1) {
                TestStep = Step::StartDNSLookup;
                return;
            }
            status_.msg = ResultCodes::lookupFailureText(status_.stat);
        }
    } else {
        CurrentHostEntry.HostIP = out_.lookup.hostAddress();
    }
    // Other socket errors keep their own message, and a lookup that succeeded stores status 0 with
    // the address found.
    CurrentHostEntry.WinSockStat = std::to_string(status_.stat);
    CurrentHostEntry.WinSockMsg = status_.msg;
    TestStep = Step::MakeBaseHostEntry;
}

void LinkTestEngine::ProcessMakeBaseHostEntry()
{
    // The base row has port "-" and holds the lookup result for every port of the host; its
    // HostSpecial and NoResponse start cleared.
    CurrentHostEntry.HostPort = "-";
    CurrentHostEntry.HostSpecial.clear();
    CurrentHostEntry.NoResponse = false;
    if (!db_.InsertIntoHostIP(CurrentHostEntry)) {
        TestStep = Step::RunAborted;
        return;
    }
    view_.setHostIP(CurrentHostEntry.HostIP);
    TestStep = Step::CreateHostIP;
}

// Stores the port row and reads it back, so CurrentHostEntry holds what the database kept. False
// means TestStep has already been set to abort the run.
bool LinkTestEngine::insertHostPortRow()
{
    hostRowPending_ = false;
    bool found = false;
    if (!db_.InsertIntoHostIP(CurrentHostEntry) ||
        !db_.RetrieveFromHostIP(CurrentHostEntry, found)) {
        TestStep = Step::RunAborted;
        return false;
    }
    view_.setHostIP(CurrentHostEntry.HostIP);
    view_.setPort(CurrentHostEntry.HostPort);
    return true;
}

void LinkTestEngine::ProcessCreateHostIP()
{
    view_.setOperation("Create Host/IP reference record");
    CurrentHostEntry.HostPort = EffectivePort(ParsedReference.service, ParsedReference.port);
    // A failed lookup is stored on the port row too. CheckForHostIP then finds that row and writes
    // the failure onto the URL.
    const bool failedHost = numberOf(CurrentHostEntry.WinSockStat) != 0;
    if (failedHost || db_.Config.IgnoreRobotstxt) {
        if (!insertHostPortRow())
            return;
        TestStep = failedHost ? Step::CheckForHostIP : Step::CheckIfExcluded;
        return;
    }
    // robots.txt comes first; the row is stored once it has been fetched (step 10).
    hostRowPending_ = true;
    view_.setHostIP(CurrentHostEntry.HostIP);
    view_.setPort(CurrentHostEntry.HostPort);
    TestStep = Step::CheckForRobotFile;
}

// Reads the starting URL's stored result. A result showing that the server was heard from ends the
// hold and keeps the recheck; an unreached one is saved for keepTestOfUnreachedSite.
bool LinkTestEngine::noteStartingURL()
{
    UniqueURLEntry result;
    result.URL = CurrentSiteEntry.FullRefURL;
    if (!db_.RetrieveUniqueURL(result))
        return false;
    if (!ResultCodes::isUnreached(numberOf(result.ResultCode)))
        return releaseRecheckHold();
    unreachedStarts_.push_back(std::move(result));
    return true;
}

bool LinkTestEngine::releaseRecheckHold()
{
    // Only the first call made while holding clears the list and ends the held writes; a later
    // call just returns true.
    if (!std::exchange(recheckHolding_, false))
        return true;
    unreachedStarts_.clear();
    return db_.endWritesTogether();
}

// Undoes the recheck by closing and reopening the database. It then writes back only the starting
// URLs' new failures and reloads the run times from the INI, so the test reads as it did before
// the recheck.
bool LinkTestEngine::keepTestOfUnreachedSite()
{
    recheckHolding_ = false;
    view_.setOperation("Site not reached - keeping the test as it was");
    // Closing the database undoes every write held since the recheck began, its reset too.
    if (!db_.CloseDataBase() || !db_.OpenAllTables())
        return false;
    for (const UniqueURLEntry &failure : unreachedStarts_) {
        UniqueURLEntry kept;
        kept.URL = failure.URL;
        if (!db_.RetrieveUniqueURL(kept))
            return false;
        // A URL that has no record in the restored test is skipped.
        if (kept.ResultType == ResultNone)
            continue;
        kept.ResultCode = failure.ResultCode;
        kept.ResultType = failure.ResultType;
        kept.ResultMessage = failure.ResultMessage;
        if (!db_.UpdateUniqueURL(kept))
            return false;
    }
    TestConfiguration &c = db_.Config;
    std::string minutes, hours;
    if (!db_.RetrieveFromINI("RunStarted", c.RunStarted) ||
        !db_.RetrieveFromINI("RunFinished", c.RunFinished) ||
        !db_.RetrieveFromINI("Minutes", minutes) || !db_.RetrieveFromINI("Hours", hours))
        return false;
    c.Minutes = numberOf(minutes);
    c.Hours = numberOf(hours);
    // The database is left closed, and runSiteUnreached reports the kept failures.
    TestStep = Step::SiteUnreached;
    return db_.CloseDataBase();
}

bool LinkTestEngine::ProcessEndOfRun()
{
    // A recheck still holding at the end of the run never reached any of its starting URLs.
    if (recheckHolding_)
        return keepTestOfUnreachedSite();
    view_.setOperation("Final Cleanup");
    if (db_.FinalCleanUp()) {
        db_.Config.RunFinished = RunDateText();
        if (db_.UpdateINI("RunFinished", db_.Config.RunFinished)) {
            TestStep = Step::AutoReports;
            return true;
        }
        // RunFinished is cleared again when it could not be stored, so it matches the database;
        // either failure shows "Test Not Completed".
        db_.Config.RunFinished.clear();
    }
    out_.controls.showDBState("Test Not Completed");
    return false;
}

void LinkTestEngine::ProcessAutoReports()
{
    const TestConfiguration &c = db_.Config;
    // It stays true when no report is asked for, so showTestCompleted reports nothing missing.
    reportsWritten_ = true;
    if (c.HTMLReport || c.PrintedReport) {
        view_.setOperation("Preparing Reports");
        out_.controls.setBusyPointer(true);
        // Letting events run here shows the busy pointer and the operation text before the reports
        // start.
        QCoreApplication::processEvents();
        reportsWritten_ = out_.reports.DoAutoReports(c);
    }
    out_.controls.showActivity({});
    out_.controls.setBusyPointer(false);
    TestStep = Step::RunCompleted;
}

void LinkTestEngine::runCompleted()
{
    tmrClock_.stop();
    out_.controls.showDBState("Test Completed");
    out_.controls.showTestCompleted(reportsWritten_);
    view_.setOperation("Completed");
    view_.setStatus("Finished");
    // Any pending stop is dropped, so the next run does not begin by stopping.
    StopRequested = false;
    state_ = RunState::Completed;
}

void LinkTestEngine::runSiteUnreached()
{
    tmrClock_.stop();
    std::string text = "The site could not be reached: none of the starting URLs answered, so "
                       "the site was not checked again.\r\nThe test is kept as it was, with "
                       "these new results of its starting URLs:";
    // Each unreached starting URL is listed with its new message, and then the list is emptied.
    for (const UniqueURLEntry &failure : unreachedStarts_)
        text += "\r\n  " + failure.URL + " - " + failure.ResultMessage;
    unreachedStarts_.clear();
    out_.controls.showDBState("Test Completed");
    view_.setOperation("Site not reached - the test is kept as it was");
    view_.setStatus("Site not reached");
    StopRequested = false;
    state_ = RunState::Completed;
    out_.prompter.tell(ProgramTitle, text, BoxIcon::Exclamation);
    out_.controls.showSiteUnreached();
}

void LinkTestEngine::runAborted()
{
    tmrClock_.stop();
    out_.controls.showDBState("Test Not Completed");
    view_.setOperation("Test aborted - database or file error");
    out_.controls.showTestAborted();
    StopRequested = false;
    // The close below undoes a recheck's held writes.
    recheckHolding_ = false;
    state_ = RunState::Aborted;
    if (db_.DBIsOpen()) {
        // A failure here has nothing left to undo.
        db_.CloseDataBase();
    }
}

bool LinkTestEngine::AskPauseOnWinsockError()
{
    // Only a dropped connection asks the question. True means the user chose to pause: Stop is
    // pressed once if it was not already requested, and the run goes on to the next URL.
    if (status_.stat != ResultCodes::DroppedConnection)
        return false;
    std::string text = "Winsock reports a communications error:\r\nError: ";
    text += std::to_string(status_.stat);
    text += ' ';
    text += status_.msg;
    text += "\r\n(This error usually indicates a dropped connection)\r\n"
            "You can pause processing while you correct the problem\r\n"
            "OR you can continue processing (and record the error)\r\n"
            "              Do you wish to pause now?\r\n"
            "(Select 'Yes' to pause, 'No' to continue processing)";
    if (out_.prompter.ask(ProgramTitle, text, BoxIcon::Question, BoxButtons::YesNo) !=
        BoxAnswer::Yes)
        return false;
    if (!StopRequested) {
        out_.controls.stopPressedByEngine();
        StopRequested = true;
    }
    TestStep = Step::GetNextURL;
    return true;
}

} // namespace trawlix
