// The URL steps: robots.txt, exclusions, the speed limit, HEAD and GET with Basic credentials
// after a 401, the classification of the reply, and the scan of home-site pages.

#include "trawlix/engine/link_test_engine.h"

#include "trawlix/engine/db_exclusion_sink.h"
#include "trawlix/engine/db_scan_sink.h"
#include "trawlix/engine/stored_codes.h"
#include "trawlix/common/byte_text.h"
#include "trawlix/engine/text/html_scanner.h"
#include "trawlix/engine/text/resolve_reference.h"
#include "trawlix/engine/text/robots_file.h"
#include "trawlix/common/result_texts.h"
#include "suite/text/url_reading.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace trawlix {

namespace {

std::string trimmed(const std::string &text)
{
    return std::string(bytetext::trimBlanks(text));
}

// Rebuilds, in UrlParts' field order, the parts ParseURL gave for a stored record, so that
// redirect locations and scanned references are resolved against the URL that was actually
// fetched.
UrlParts partsOf(const UniqueURLEntry &r)
{
    return {r.ParsedService, r.ParsedHost, r.ParsedIP, r.ParsedPort,
            r.ParsedPath,    r.ParsedFile, r.ParsedName};
}

} // namespace

// The media type, before any parameters, trimmed and ignoring case, is text/html.
bool IsHtmlContentType(const std::string &contentType)
{
    std::string_view type = contentType;
    // Without a ';' find gives npos and substr keeps the whole text; e.g. " Text/HTML ;
    // charset=utf-8" becomes " Text/HTML " here, then "Text/HTML", which matches.
    type = type.substr(0, type.find(';'));
    // On an all-blank type find_first_not_of gives npos, and the min drops every character,
    // leaving an empty type.
    type.remove_prefix(std::min(type.size(), type.find_first_not_of(" \t")));
    // On an empty type find_last_not_of gives npos, and npos + 1 wraps to 0, so substr keeps it
    // empty and the compare fails.
    type = type.substr(0, type.find_last_not_of(" \t") + 1);
    return bytetext::equalsIgnoringCase(type, "text/html");
}

// Only home-site pages served as HTML are read in full and scanned; every other document needs
// just the status of a HEAD or GET.
bool LinkTestEngine::isHomeHtml(const UniqueURLEntry &record) const
{
    return record.HomeSite && IsHtmlContentType(record.DocumentType);
}

void LinkTestEngine::setRequestTarget(const UniqueURLEntry &record)
{
    request_.ReqService = record.ParsedService;
    request_.ReqHost = record.ParsedHost;
    // A URL that names a host instead of a dotted address has no ParsedIP, so the request goes to
    // the address already found for the current host entry.
    request_.ReqHostIP = record.ParsedIP.empty() ? CurrentHostEntry.HostIP : record.ParsedIP;
    request_.ReqPort = EffectivePort(record.ParsedService, record.ParsedPort);
}

void LinkTestEngine::setRequestDocument(const UniqueURLEntry &record)
{
    request_.ReqPath = trimmed(record.ParsedPath);
    request_.ReqFile = trimmed(record.ParsedFile);
}

// Answers true when the speed limit holds the request back; the step is then already rescheduled,
// so the caller must return at once without starting an exchange.
bool LinkTestEngine::heldBySpeedLimit()
{
    std::int64_t pause = 0;
    if (!speedLimit_.CheckSpeedLimit(request_.ReqHostIP, runTime_.elapsed(), pause))
        return false;
    // The reference stays queued and comes back when the queue reaches it again; the queue goes
    // on with the next reference after the pause, so other servers are not held up.
    TestStep = Step::GetNextURL;
    // With no pause given, the queue still waits the usual step gap before the next reference.
    if (pause > 0) {
        view_.setOperation("Short pause to reduce server load");
        ScheduleTestStep(int(pause));
    } else {
        ScheduleTestStep(timings_.stepGapMs);
    }
    return true;
}

// judgingStep is the step that reads the reply once the exchange ends; callers set method, target,
// document, ReqSince and credentials in request_ before calling.
void LinkTestEngine::startExchange(Step judgingStep, const std::string &label)
{
    parseBuffer_.CloseParseFile();
    ExchangeLabel = label;
    TestStep = judgingStep;
    const TestConfiguration &c = db_.Config;
    // Retries and waits are read from the configuration for each exchange, so a changed setting
    // applies from the next request on.
    exchange_.setLimits(c.Retries, c.WaitConnect, c.WaitResponse);
    const BuiltRequest built = BuildHTTPRequest(request_, proxy_, {c.EMail, c.NoEMail});
    purpose_ = TimerPurpose::ConnectionStepTick;
    exchange_.start(built, request_.ReqMethod, label);
}

void LinkTestEngine::ProcessCheckForRobotFile()
{
    view_.setOperation("Check host for 'robots.txt'");
    setRequestTarget(CurrentURLRecord);
    if (heldBySpeedLimit())
        return;
    // The robots request replaces path, file and method, and carries neither an If-Modified-Since
    // date nor credentials left over from an earlier URL.
    request_.ReqPath = "/";
    request_.ReqFile = "robots.txt";
    request_.ReqMethod = "GET";
    request_.ReqSince.clear();
    request_.ReqCredentials.clear();
    startExchange(Step::RobotFileResult, "Checking host for 'robots.txt'");
}

// Opens one database write group for everything a reply stores; if it cannot be opened the run
// aborts. endReplyWrites closes it.
bool LinkTestEngine::beginReplyWrites()
{
    if (db_.beginWritesTogether()) {
        replyWritesOpen_ = true;
        return true;
    }
    TestStep = Step::RunAborted;
    return false;
}

void LinkTestEngine::endReplyWrites()
{
    // An aborted run closes the database, which undoes what was not finished.
    if (!replyWritesOpen_ || !db_.writingTogether() || TestStep == Step::ParseDocument ||
        TestStep == Step::CollectNameAnchors || TestStep == Step::RunAborted)
        return;
    // The group stays open while the page is still to be scanned, so the scan's rows join the
    // reply's rows; it ends once the step machine has moved past the scan steps.
    replyWritesOpen_ = false;
    if (!db_.endWritesTogether())
        TestStep = Step::RunAborted;
}

void LinkTestEngine::ProcessRobotFileResult()
{
    view_.setOperation(ExchangeLabel + " - check result");
    // The host's row is stored with the exclusions robots.txt gave: without the row, Continue
    // fetches robots.txt again.
    if (!beginReplyWrites())
        return;
    // Whatever the outcome, the next step checks the current URL against the exclusions.
    TestStep = Step::CheckIfExcluded;
    // A non-zero stat is a failed fetch; unless the run is paused, the host's row is still stored,
    // just without any exclusions from robots.txt.
    if (status_.stat != 0) {
        if (AskPauseOnWinsockError())
            return; // the row is not stored: robots.txt is fetched again on Continue
    } else {
        std::error_code error;
        // The reply is parsed only when its file exists and holds bytes, so an empty or missing
        // file gives no exclusions; the error_code overload keeps file_size from throwing.
        const auto size = std::filesystem::file_size(parseFilePath_, error);
        if (!error && size > 0) {
            // The sink receives each exclusion through db_ and exclusionList_, tagged with the
            // request's service, address and port that ProcessCheckIfExcluded keys on.
            DbExclusionSink sink(db_, &exclusionList_);
            RobotsRequest robots{request_.ReqService, request_.ReqHostIP, request_.ReqPort};
            if (!ParseRobotsFile(parseBuffer_, robots, sink, &parseProgress_)) {
                TestStep = Step::RunAborted;
                return;
            }
        }
    }
    if (hostRowPending_)
        insertHostPortRow();
}

void LinkTestEngine::ProcessCheckIfExcluded()
{
    const UniqueURLEntry &r = CurrentURLRecord;
    std::string key = r.ParsedService;
    key += r.ParsedIP.empty() ? CurrentHostEntry.HostIP : r.ParsedIP;
    key += ':';
    key += EffectivePort(r.ParsedService, r.ParsedPort);
    // Path, file and name anchor together form the target, and the prefix test ignores case, e.g.
    // an exclusion "/Private/" catches "/private/a.html".
    std::string target = r.ParsedPath + r.ParsedFile;
    if (!r.ParsedName.empty()) {
        target += '#';
        target += r.ParsedName;
    }
    // The first matching exclusion decides the result: an entry from robots.txt gives
    // RobotsExcluded, and any other entry gives Skipped.
    for (const ExclusionEntry &e : exclusionList_) {
        if (e.ServiceHost != key || !bytetext::startsWithIgnoringCase(target, e.ExclusionURL))
            continue;
        if (e.FromRobot) {
            WorkURLRecord.ResultCode = PadResultCode(ResultCodes::RobotsExcluded);
            WorkURLRecord.ResultMessage = ResultTexts::RobotsExcluded;
        } else {
            WorkURLRecord.ResultCode = PadResultCode(ResultCodes::Skipped);
            WorkURLRecord.ResultMessage = ResultTexts::Skipped;
        }
        WorkURLRecord.ResultType = ResultSkipped;
        WorkURLRecord.LastModDate.clear();
        TestStep = db_.UpdateUniqueURL(WorkURLRecord) ? Step::QuickCheckURL : Step::RunAborted;
        return;
    }
    // No exclusion matched, so the credential search starts afresh and the first request goes
    // without credentials; a password is only sent after a 401.
    credentials_ = CredentialSearch{};
    request_.ReqCredentials.clear();
    TestStep = Step::TestThisURL;
}

void LinkTestEngine::ProcessTestThisURL()
{
    view_.setOperation("Testing the URL");
    // A host already marked as refusing HEAD goes straight to the GET step, which makes its own
    // speed-limit check.
    if (CurrentHostEntry.HostSpecial == "No Head") {
        TestStep = Step::DoGetForHead;
        ScheduleTestStep(timings_.stepGapMs);
        return;
    }
    setRequestTarget(WorkURLRecord);
    if (heldBySpeedLimit())
        return;
    setRequestDocument(WorkURLRecord);
    // Anchor runs and home-site HTML pages need the body, so a GET is made instead of a HEAD;
    // ProcessDoAGet uses the target and document set just above as they stand.
    if (AnchorMode || isHomeHtml(WorkURLRecord)) {
        TestStep = Step::DoAGet;
        ScheduleTestStep(timings_.stepGapMs);
        return;
    }
    request_.ReqMethod = "HEAD";
    request_.ReqSince.clear();
    startExchange(Step::CheckHeadResult, "Get 'HEAD' of document");
}

// Reads the finished exchange into reply_, replyCode_ and replyText_ and answers which kind of
// outcome it was; a 301 or 302 with a location also queues that location as a new reference.
LinkTestEngine::Response LinkTestEngine::InterpretResponse()
{
    // Cleared first so that a connection error leaves no headers from an earlier reply behind.
    reply_ = HttpReply{};
    if (status_.stat == ResultCodes::NoResponse) {
        replyCode_ = ResultCodes::NoResponse;
        replyText_ = "No Response";
        return Response::ConnectionError;
    }
    if (status_.stat != 0) {
        replyCode_ = status_.stat;
        replyText_ = status_.msg;
        return Response::ConnectionError;
    }
    if (!ParseHTTPResponse(parseBuffer_, request_.ReqMethod, reply_, &parseProgress_))
        return Response::FailureReported;
    // A status text that is not a number gives 0 from atoi, which every caller stores as broken.
    replyCode_ = std::atoi(reply_.statusCode.c_str());
    replyText_ = reply_.reason;
    if (replyCode_ != 301 && replyCode_ != 302)
        return Response::HttpReply;
    const std::string location = trimmed(reply_.location);
    // A redirect with no location becomes BadRedirect, replacing the 301 or 302, so callers do not
    // report a move to nowhere.
    if (location.empty()) {
        replyCode_ = ResultCodes::BadRedirect;
        replyText_ = ResultTexts::BadRedirect;
        reply_ = HttpReply{};
        return Response::HttpReply;
    }
    // The location is queued as a site entry whose referring page is the redirecting URL, resolved
    // against WorkURLRecord's parts, so a relative "../new.html" is read from the URL that was
    // fetched.
    SiteEntry moved;
    moved.PageURL = CurrentSiteEntry.FullRefURL;
    moved.PageTitle = "Redirection of ";
    moved.PageTitle += CurrentSiteEntry.FullRefURL;
    moved.ReferenceType = "Redirect";
    moved.ReferenceURL = reply_.location;
    // Read as a browser reads a new location: line breaks dropped, what a request may not carry
    // percent-encoded (a header holds no character references).
    ResolveReference(suite::stripUrlBlanks(location), moved.FullRefURL, partsOf(WorkURLRecord));
    moved.FullRefURL = suite::percentEncodeForRequest(moved.FullRefURL);
    if (moved.FullRefURL.size() > MaxURLLength) {
        // A target the URL store cannot hold is not queued: the redirect keeps its result and
        // the page gets a warning, as the scanner gives a reference too long to test.
        const std::string warning = std::to_string(ResultCodes::DocumentWarning);
        if (!db_.InsertIntoMiscErr(moved.PageURL, moved.PageTitle, {}, {}, warning, ResultWarning,
                                   "Reference too long to test: " +
                                       moved.FullRefURL.substr(0, 50)))
            return Response::FailureReported;
        ++db_.Counts.Warnings;
        return Response::HttpReply;
    }
    moved.FromBase = false;
    moved.RefCount = 0;
    if (!db_.NewSiteEntry(moved))
        return Response::FailureReported;
    return Response::HttpReply;
}

// A 301 or 302 with a location is a warning that names the new location (the location itself
// has been queued by InterpretResponse).
void LinkTestEngine::storeRedirectResult()
{
    UniqueURLEntry &w = WorkURLRecord;
    w.ResultCode = PadResultCode(replyCode_);
    w.ResultType = ResultWarning;
    // e.g. "Moved Permanently (New location: /new/)", giving the location as the server wrote it,
    // not the resolved one.
    w.ResultMessage = replyText_ + " (New location: " + reply_.location + ")";
    w.LastModDate.clear();
    storeWork(Step::QuickCheckURL);
}

// A failed store aborts the run, and false tells the caller to stop.
bool LinkTestEngine::storeWork(Step next)
{
    if (!db_.UpdateUniqueURL(WorkURLRecord)) {
        TestStep = Step::RunAborted;
        return false;
    }
    TestStep = next;
    return true;
}

// The exchange failed: the URL is broken with the exchange's code and message. The host and
// port keep the failure for their other URLs (and are marked as giving no response after a
// 2002), but not a reset of a connection that was made: the host answered, and only this
// URL's reply was cut. A GET's failure also forgets what was known about the host's HEAD. A
// failed check or handshake is kept only in a row of the name it was made for.
void LinkTestEngine::storeConnectionFailure(UniqueURLEntry &w, bool afterGet)
{
    const bool otherName =
        IsNameBoundResult(replyCode_) && CurrentHostEntry.HostName != ParsedReference.host;
    if (!exchange_.replyCutByReset() && !otherName) {
        if (afterGet)
            CurrentHostEntry.HostSpecial.clear();
        if (replyCode_ == ResultCodes::NoResponse)
            CurrentHostEntry.NoResponse = true;
        CurrentHostEntry.WinSockStat = std::to_string(replyCode_);
        CurrentHostEntry.WinSockMsg = replyText_;
        // A failed host update aborts the run before the URL's own result is stored.
        if (!db_.UpdateHostIP(CurrentHostEntry)) {
            TestStep = Step::RunAborted;
            return;
        }
    }
    // The URL keeps the exchange's own status and message, while the host row got replyText_,
    // which reads "No Response" when the server gave none.
    w.ResultCode = PadResultCode(status_.stat);
    w.ResultType = ResultBroken;
    w.ResultMessage = status_.msg;
    w.LastModDate.clear();
    storeWork(Step::QuickCheckURL);
}

void LinkTestEngine::ProcessCheckHeadResult()
{
    view_.setOperation(ExchangeLabel + " - check result");
    if (!beginReplyWrites())
        return;
    const Response result = InterpretResponse();
    UniqueURLEntry &w = WorkURLRecord;
    if (result == Response::FailureReported) {
        TestStep = Step::RunAborted;
        return;
    }
    if (result == Response::ConnectionError) {
        // A silent server may still answer a GET; one whose reply only trickled in would keep
        // the GET waiting as long.
        if (replyCode_ == ResultCodes::NoResponse && !exchange_.replyOverran()) {
            TestStep = Step::DoGetForHead;
            return;
        }
        if (AskPauseOnWinsockError())
            return;
        storeConnectionFailure(w, false);
        return;
    }
    switch (replyCode_) {
    case 301:
    case 302:
        storeRedirectResult();
        return;
    // Replies that suggest the server mishandles HEAD are not reported; the URL is tried again
    // with a GET.
    case 400:
    case 405:
    case 500:
    case 501:
    case ResultCodes::Unrecognisable:
        TestStep = Step::DoGetForHead;
        return;
    case 200:
        // The first 200 to a HEAD marks an unmarked host as answering HEAD; an existing mark is
        // never overwritten here.
        if (CurrentHostEntry.HostSpecial.empty()) {
            CurrentHostEntry.HostSpecial = "Head OK";
            if (!db_.UpdateHostIP(CurrentHostEntry)) {
                TestStep = Step::RunAborted;
                return;
            }
        }
        w.DocumentType = reply_.contentType;
        // The length is clamped into 32 bits, so a length above 2147483647 bytes is stored as that
        // maximum.
        w.DocumentSize = int32_t(std::clamp<std::int64_t>(reply_.contentLength, INT32_MIN, INT32_MAX));
        w.LastModDate = reply_.lastModified;
        if (isHomeHtml(w)) {
            // The page is read in full for scanning.
            w.LastModDate.clear();
            TestStep = Step::DoAGet;
            return;
        }
        w.ResultCode = PadResultCode(200);
        w.ResultType = ResultGood;
        w.ResultMessage = replyText_;
        storeWork(Step::QuickCheckURL);
        return;
    case 401:
        // On a 401 the site's next credentials are tried, sending the request again from
        // TestThisURL; once none are left, the 401 falls through and is stored as broken.
        if (credentials_.CredentialsLeft &&
            GetNextSiteCredentials(homeSites_, CurrentURLRecord, credentials_, request_.ReqCredentials)) {
            TestStep = Step::TestThisURL;
            return;
        }
        [[fallthrough]];
    default:
        w.ResultCode = PadResultCode(replyCode_);
        w.ResultType = ResultBroken;
        w.ResultMessage = replyText_;
        w.LastModDate.clear();
        storeWork(Step::QuickCheckURL);
        return;
    }
}

void LinkTestEngine::ProcessDoGetForHead()
{
    request_.ReqMethod = "GET";
    setRequestTarget(WorkURLRecord);
    if (heldBySpeedLimit())
        return;
    setRequestDocument(WorkURLRecord);
    // An anchor run wants the whole page and sends no date; otherwise the record's LastModDate
    // lets the server answer 304 when the document is unchanged.
    request_.ReqSince = AnchorMode ? std::string() : WorkURLRecord.LastModDate;
    startExchange(Step::CheckGetForHeadResult, "'HEAD' not supported - trying 'GET'");
}

void LinkTestEngine::ProcessDoAGet()
{
    // The target, document and credentials are the ones request_ already holds from the step that
    // led here, and no speed-limit check is made.
    request_.ReqMethod = "GET";
    request_.ReqSince = AnchorMode ? std::string() : WorkURLRecord.LastModDate;
    startExchange(Step::CheckGetResult, "Do 'GET' of document");
}

void LinkTestEngine::ProcessCheckGetForHeadResult()
{
    // A GET made because the HEAD failed; plainGet false lets the reply mark the host "No Head".
    CheckGetResponse(false);
}

void LinkTestEngine::ProcessCheckGetResult()
{
    CheckGetResponse(true);
}

void LinkTestEngine::CheckGetResponse(bool plainGet)
{
    view_.setOperation(ExchangeLabel + " - check result");
    // Every exit that does not lead to a scan closes the parse file; only ParseDocument and
    // CollectNameAnchors go on reading it.
    if (!beginReplyWrites()) {
        parseBuffer_.CloseParseFile();
        return;
    }
    const Response result = InterpretResponse();
    UniqueURLEntry &w = WorkURLRecord;
    if (result == Response::FailureReported) {
        parseBuffer_.CloseParseFile();
        TestStep = Step::RunAborted;
        return;
    }
    // Unlike after a HEAD, no pause is offered and no second attempt is made.
    if (result == Response::ConnectionError) {
        storeConnectionFailure(w, true);
        return;
    }
    // A GET that followed a failed HEAD marks an unmarked host "No Head", so its later URLs go
    // straight to GET; a host marked "Head OK" keeps that mark.
    if (!plainGet && CurrentHostEntry.HostSpecial.empty()) {
        CurrentHostEntry.HostSpecial = "No Head";
        if (!db_.UpdateHostIP(CurrentHostEntry)) {
            parseBuffer_.CloseParseFile();
            TestStep = Step::RunAborted;
            return;
        }
    }
    if (replyCode_ == 301 || replyCode_ == 302) {
        parseBuffer_.CloseParseFile();
        storeRedirectResult();
        return;
    }
    if (replyCode_ == 401 && credentials_.CredentialsLeft &&
        GetNextSiteCredentials(homeSites_, CurrentURLRecord, credentials_, request_.ReqCredentials)) {
        parseBuffer_.CloseParseFile();
        // The retry goes back to whichever GET step was used, now carrying the next credentials in
        // request_.
        TestStep = plainGet ? Step::DoAGet : Step::DoGetForHead;
        return;
    }
    Step next = Step::QuickCheckURL;
    // A 304 counts as good, since the document is unchanged since the date that was sent.
    if (replyCode_ == 200 || replyCode_ == 304) {
        w.DocumentType = reply_.contentType;
        w.DocumentSize = int32_t(std::clamp<std::int64_t>(reply_.contentLength, INT32_MIN, INT32_MAX));
        w.LastModDate = reply_.lastModified;
        w.ResultType = ResultGood;
        w.ResultCode = PadResultCode(replyCode_);
        w.ResultMessage = replyText_;
        if (isHomeHtml(w))
            next = replyCode_ == 200 ? Step::ParseDocument : Step::QuickCheckURL;
        else
            next = AnchorMode ? Step::CollectNameAnchors : Step::QuickCheckURL;
    } else {
        w.ResultType = ResultBroken;
        w.ResultCode = PadResultCode(replyCode_);
        w.ResultMessage = replyText_;
        w.LastModDate.clear();
    }
    if (next == Step::QuickCheckURL)
        parseBuffer_.CloseParseFile();
    if (!storeWork(next)) {
        parseBuffer_.CloseParseFile();
        return;
    }
    // The modified or not-modified bookkeeping runs only after the URL's row has been stored, for
    // broken results too; if it fails, the run aborts.
    const bool done = replyCode_ == 304 ? db_.DoNotModified(w) : db_.DoModified(w);
    if (!done) {
        parseBuffer_.CloseParseFile();
        TestStep = Step::RunAborted;
    }
}

void LinkTestEngine::ProcessParseDocument(bool fullScan)
{
    // The sink writes what the scanner finds for WorkURLRecord into db_, and its callback lets Qt
    // handle pending events while a long page is read.
    DbScanSink sink(db_, WorkURLRecord, &view_, [] { QCoreApplication::processEvents(); });
    HtmlScanner scanner(parseBuffer_, sink);
    scanner.setDoCgi(db_.Config.DoCGI);
    const ScanPage page{WorkURLRecord.URL, partsOf(WorkURLRecord), WorkURLRecord.DocumentType};
    const bool ok = fullScan ? scanner.ParseHTMLDocument(page) : scanner.CollectNameAnchors(page);
    parseBuffer_.CloseParseFile();
    if (!ok) {
        TestStep = Step::RunAborted;
        return;
    }
    // Set after either kind of scan, since both read the page's name anchors.
    WorkURLRecord.NameAnchors = true;
    storeWork(Step::QuickCheckURL);
}

} // namespace trawlix
