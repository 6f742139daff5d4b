// The URL steps: robots.txt, exclusions, the speed limit, HEAD and GET with Basic credentials
// after a 401, the classification of the reply, and the scan of home-site pages.

#include "trawlix/engine/link_test_engine.h"

#include "trawlix/engine/db_exclusion_sink.h"
#include "trawlix/engine/db_scan_sink.h"
#include "trawlix/engine/text/html_scanner.h"
#include "trawlix/engine/text/resolve_reference.h"
#include "trawlix/engine/text/robots_file.h"

#include <QCoreApplication>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace trawlix {

namespace {

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string codeText(int code)
{
    return PadResultCode(std::to_string(code));
}

UrlParts partsOf(const UniqueURLEntry &r)
{
    return {r.ParsedService, r.ParsedHost, r.ParsedIP, r.ParsedPort,
            r.ParsedPath,    r.ParsedFile, r.ParsedName};
}

} // namespace

// The media type, before any parameters, trimmed and ignoring case, is text/html.
bool IsHtmlContentType(const std::string &contentType)
{
    std::string type = contentType.substr(0, contentType.find(';'));
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
    return lower(type) == "text/html";
}

bool LinkTestEngine::isHomeHtml(const UniqueURLEntry &record) const
{
    return record.HomeSite && IsHtmlContentType(record.DocumentType);
}

void LinkTestEngine::setRequestTarget(const UniqueURLEntry &record)
{
    request_.ReqService = record.ParsedService;
    request_.ReqHost = record.ParsedHost;
    request_.ReqHostIP = record.ParsedIP.empty() ? CurrentHostEntry.HostIP : record.ParsedIP;
    request_.ReqPort = record.ParsedPort.empty() ? "80" : record.ParsedPort;
}

void LinkTestEngine::setRequestDocument(const UniqueURLEntry &record)
{
    request_.ReqPath = trimmed(record.ParsedPath);
    request_.ReqFile = trimmed(record.ParsedFile);
}

bool LinkTestEngine::heldBySpeedLimit()
{
    std::int64_t pause = 0;
    if (!speedLimit_.CheckSpeedLimit(request_.ReqHostIP, runTime_.elapsed(), pause))
        return false;
    // The reference stays queued and comes back when the queue reaches it again; the queue goes
    // on with the next reference after the pause, so other servers are not held up.
    TestStep = 0;
    if (pause > 0) {
        view_.setOperation("Short pause to reduce server load");
        ScheduleTestStep(int(pause));
    } else {
        ScheduleTestStep(timings_.stepGapMs);
    }
    return true;
}

void LinkTestEngine::startExchange(int judgingStep, const std::string &label)
{
    parseBuffer_.CloseParseFile();
    ExchangeLabel = label;
    TestStep = judgingStep;
    const TestConfiguration &c = db_.Config;
    exchange_.setLimits(c.Retries, c.WaitConnect, c.WaitResponse);
    const BuiltRequest built = BuildHTTPRequest(request_, proxy_, {c.EMail, c.NoEMail});
    purpose_ = TimerPurpose::ConnectionStepTick;
    exchange_.start(built, request_.ReqMethod, label);
}

// Step 9.
void LinkTestEngine::ProcessCheckForRobotFile()
{
    view_.setOperation("Check host for 'robots.txt'");
    setRequestTarget(CurrentURLRecord);
    if (heldBySpeedLimit())
        return;
    request_.ReqPath = "/";
    request_.ReqFile = "robots.txt";
    request_.ReqMethod = "GET";
    request_.ReqSince.clear();
    request_.ReqCredentials.clear();
    startExchange(10, "Checking host for 'robots.txt'");
}

// Step 10.
void LinkTestEngine::ProcessRobotFileResult()
{
    view_.setOperation(ExchangeLabel + " - check result");
    TestStep = 11;
    if (status_.stat != 0) {
        if (AskPauseOnWinsockError())
            return; // the row is not stored: robots.txt is fetched again on Continue
    } else {
        std::error_code error;
        const auto size = std::filesystem::file_size(parseFilePath_, error);
        if (!error && size > 0) {
            DbExclusionSink sink(db_, &exclusionList_);
            RobotsRequest robots{request_.ReqService, request_.ReqHostIP, request_.ReqPort};
            if (!ParseRobotsFile(parseBuffer_, robots, sink, &parseProgress_)) {
                TestStep = 200;
                return;
            }
        }
    }
    if (hostRowPending_)
        insertHostPortRow();
}

// Step 11.
void LinkTestEngine::ProcessCheckIfExcluded()
{
    const UniqueURLEntry &r = CurrentURLRecord;
    std::string key = r.ParsedService;
    key += r.ParsedIP.empty() ? CurrentHostEntry.HostIP : r.ParsedIP;
    key += ':';
    key += r.ParsedPort.empty() ? std::string("80") : r.ParsedPort;
    std::string target = lower(r.ParsedPath + r.ParsedFile);
    if (!r.ParsedName.empty()) {
        target += '#';
        target += lower(r.ParsedName);
    }
    for (const ExclusionEntry &e : exclusionList_) {
        if (e.ServiceHost != key || target.compare(0, e.ExclusionURL.size(), lower(e.ExclusionURL)) != 0)
            continue;
        if (e.FromRobot) {
            WorkURLRecord.ResultCode = codeText(2006);
            WorkURLRecord.ResultMessage = "URL excluded by 'robots.txt' file for this site";
        } else {
            WorkURLRecord.ResultCode = codeText(2005);
            WorkURLRecord.ResultMessage = "URL skipped as selected in test configuration";
        }
        WorkURLRecord.ResultType = ResultSkipped;
        WorkURLRecord.LastModDate.clear();
        TestStep = db_.UpdateUniqueURL(WorkURLRecord) ? 1 : 200;
        return;
    }
    credentials_ = CredentialSearch{};
    request_.ReqCredentials.clear();
    TestStep = 12;
}

// Step 12.
void LinkTestEngine::ProcessTestThisURL()
{
    view_.setOperation("Testing the URL");
    if (CurrentHostEntry.HostSpecial == "No Head") {
        TestStep = 14;
        ScheduleTestStep(timings_.stepGapMs);
        return;
    }
    setRequestTarget(WorkURLRecord);
    if (heldBySpeedLimit())
        return;
    setRequestDocument(WorkURLRecord);
    if (AnchorMode || isHomeHtml(WorkURLRecord)) {
        TestStep = 16;
        ScheduleTestStep(timings_.stepGapMs);
        return;
    }
    request_.ReqMethod = "HEAD";
    request_.ReqSince.clear();
    startExchange(13, "Get 'HEAD' of document");
}

int LinkTestEngine::InterpretResponse()
{
    reply_ = HttpReply{};
    if (status_.stat == 2002) {
        replyCode_ = 2002;
        replyText_ = "No Response";
        return 1;
    }
    if (status_.stat != 0) {
        replyCode_ = status_.stat;
        replyText_ = status_.msg;
        return 1;
    }
    if (!ParseHTTPResponse(parseBuffer_, request_.ReqMethod, reply_, &parseProgress_))
        return 3;
    replyCode_ = std::atoi(reply_.statusCode.c_str());
    replyText_ = reply_.reason;
    if (replyCode_ != 301 && replyCode_ != 302)
        return 2;
    const std::string location = trimmed(reply_.location);
    if (location.empty()) {
        replyCode_ = 2008;
        replyText_ = "Invalid '301 or 302 Document Moved' response from server";
        reply_ = HttpReply{};
        return 2;
    }
    SiteEntry moved;
    moved.PageURL = CurrentSiteEntry.FullRefURL;
    moved.PageTitle = "Redirection of ";
    moved.PageTitle += CurrentSiteEntry.FullRefURL;
    moved.ReferenceType = "Redirect";
    moved.ReferenceURL = reply_.location;
    ResolveReference(location, moved.FullRefURL, partsOf(WorkURLRecord));
    if (moved.FullRefURL.size() > MaxURLLength) {
        // A target the URL store cannot hold is not queued: the redirect keeps its result and
        // the page gets a warning, as the scanner gives a reference too long to test.
        if (!db_.InsertIntoMiscErr(moved.PageURL, moved.PageTitle, {}, {}, "3004", ResultWarning,
                                   "Reference too long to test: " +
                                       moved.FullRefURL.substr(0, 50)))
            return 3;
        ++db_.Counts.Warnings;
        return 2;
    }
    moved.FromBase = false;
    moved.RefCount = 0;
    if (!db_.NewSiteEntry(moved))
        return 3;
    return 2;
}

bool LinkTestEngine::storeWork(int next)
{
    if (!db_.UpdateUniqueURL(WorkURLRecord)) {
        TestStep = 200;
        return false;
    }
    TestStep = next;
    return true;
}

// Step 13.
// The exchange failed: the host and port keep the failure for their other URLs, and the URL is
// broken with the exchange's code and message.
void LinkTestEngine::storeConnectionFailure(UniqueURLEntry &w)
{
    CurrentHostEntry.WinSockStat = std::to_string(replyCode_);
    CurrentHostEntry.WinSockMsg = replyText_;
    if (!db_.UpdateHostIP(CurrentHostEntry)) {
        TestStep = 200;
        return;
    }
    w.ResultCode = codeText(status_.stat);
    w.ResultType = ResultBroken;
    w.ResultMessage = status_.msg;
    w.LastModDate.clear();
    storeWork(1);
}

void LinkTestEngine::ProcessCheckHeadResult()
{
    view_.setOperation(ExchangeLabel + " - check result");
    const int result = InterpretResponse();
    UniqueURLEntry &w = WorkURLRecord;
    if (result == 3) {
        TestStep = 200;
        return;
    }
    if (result == 1) {
        if (replyCode_ == 2002) {
            TestStep = 14;
            return;
        }
        if (AskPauseOnWinsockError())
            return;
        storeConnectionFailure(w);
        return;
    }
    switch (replyCode_) {
    case 301:
    case 302:
        w.ResultCode = codeText(replyCode_);
        w.ResultType = ResultWarning;
        w.ResultMessage = replyText_ + " (New location: " + reply_.location + ")";
        w.LastModDate.clear();
        storeWork(1);
        return;
    case 400:
    case 405:
    case 500:
    case 501:
    case 2003:
        TestStep = 14;
        return;
    case 200:
        if (CurrentHostEntry.HostSpecial.empty()) {
            CurrentHostEntry.HostSpecial = "Head OK";
            if (!db_.UpdateHostIP(CurrentHostEntry)) {
                TestStep = 200;
                return;
            }
        }
        w.DocumentType = reply_.contentType;
        w.DocumentSize = int32_t(std::clamp<std::int64_t>(reply_.contentLength, INT32_MIN, INT32_MAX));
        w.LastModDate = reply_.lastModified;
        if (isHomeHtml(w)) {
            // The page is read in full for scanning.
            w.LastModDate.clear();
            TestStep = 16;
            return;
        }
        w.ResultCode = codeText(200);
        w.ResultType = ResultGood;
        w.ResultMessage = replyText_;
        storeWork(1);
        return;
    case 401:
        if (credentials_.CredentialsLeft &&
            GetNextSiteCredentials(homeSites_, CurrentURLRecord, credentials_, request_.ReqCredentials)) {
            TestStep = 12;
            return;
        }
        [[fallthrough]];
    default:
        w.ResultCode = codeText(replyCode_);
        w.ResultType = ResultBroken;
        w.ResultMessage = replyText_;
        w.LastModDate.clear();
        storeWork(1);
        return;
    }
}

// Step 14.
void LinkTestEngine::ProcessDoGetForHead()
{
    request_.ReqMethod = "GET";
    setRequestTarget(WorkURLRecord);
    if (heldBySpeedLimit())
        return;
    setRequestDocument(WorkURLRecord);
    request_.ReqSince = AnchorMode ? std::string() : WorkURLRecord.LastModDate;
    startExchange(15, "'HEAD' not supported - trying 'GET'");
}

// Step 16.
void LinkTestEngine::ProcessDoAGet()
{
    request_.ReqMethod = "GET";
    request_.ReqSince = AnchorMode ? std::string() : WorkURLRecord.LastModDate;
    startExchange(17, "Do 'GET' of document");
}

void LinkTestEngine::ProcessCheckGetForHeadResult()
{
    CheckGetResponse(false);
}

void LinkTestEngine::ProcessCheckGetResult()
{
    CheckGetResponse(true);
}

void LinkTestEngine::CheckGetResponse(bool plainGet)
{
    view_.setOperation(ExchangeLabel + " - check result");
    const int result = InterpretResponse();
    UniqueURLEntry &w = WorkURLRecord;
    if (result == 3) {
        parseBuffer_.CloseParseFile();
        TestStep = 200;
        return;
    }
    if (result == 1) {
        if (replyCode_ == 2002)
            CurrentHostEntry.NoResponse = true;
        CurrentHostEntry.HostSpecial.clear();
        storeConnectionFailure(w);
        return;
    }
    if (!plainGet && CurrentHostEntry.HostSpecial.empty()) {
        CurrentHostEntry.HostSpecial = "No Head";
        if (!db_.UpdateHostIP(CurrentHostEntry)) {
            parseBuffer_.CloseParseFile();
            TestStep = 200;
            return;
        }
    }
    if (replyCode_ == 301 || replyCode_ == 302) {
        parseBuffer_.CloseParseFile();
        w.ResultCode = codeText(replyCode_);
        w.ResultType = ResultWarning;
        w.ResultMessage = replyText_ + " (New location: " + reply_.location + ")";
        w.LastModDate.clear();
        storeWork(1);
        return;
    }
    if (replyCode_ == 401 && credentials_.CredentialsLeft &&
        GetNextSiteCredentials(homeSites_, CurrentURLRecord, credentials_, request_.ReqCredentials)) {
        parseBuffer_.CloseParseFile();
        TestStep = plainGet ? 16 : 14;
        return;
    }
    int next = 1;
    if (replyCode_ == 200 || replyCode_ == 304) {
        w.DocumentType = reply_.contentType;
        w.DocumentSize = int32_t(std::clamp<std::int64_t>(reply_.contentLength, INT32_MIN, INT32_MAX));
        w.LastModDate = reply_.lastModified;
        w.ResultType = ResultGood;
        w.ResultCode = codeText(replyCode_);
        w.ResultMessage = replyText_;
        if (isHomeHtml(w))
            next = replyCode_ == 200 ? 18 : 1;
        else
            next = AnchorMode ? 19 : 1;
    } else {
        w.ResultType = ResultBroken;
        w.ResultCode = codeText(replyCode_);
        w.ResultMessage = replyText_;
        w.LastModDate.clear();
    }
    if (next == 1)
        parseBuffer_.CloseParseFile();
    if (!storeWork(next)) {
        parseBuffer_.CloseParseFile();
        return;
    }
    const bool done = replyCode_ == 304 ? db_.DoNotModified(w) : db_.DoModified(w);
    if (!done) {
        parseBuffer_.CloseParseFile();
        TestStep = 200;
    }
}

// Steps 18 and 19.
void LinkTestEngine::ProcessParseDocument(bool fullScan)
{
    DbScanSink sink(db_, WorkURLRecord, &view_, [] { QCoreApplication::processEvents(); });
    HtmlScanner scanner(parseBuffer_, sink);
    scanner.setDoCgi(db_.Config.DoCGI);
    const ScanPage page{WorkURLRecord.URL, partsOf(WorkURLRecord)};
    const bool ok = fullScan ? scanner.ParseHTMLDocument(page) : scanner.CollectNameAnchors(page);
    parseBuffer_.CloseParseFile();
    if (!ok) {
        TestStep = 200;
        return;
    }
    WorkURLRecord.NameAnchors = true;
    storeWork(1);
}

} // namespace trawlix
