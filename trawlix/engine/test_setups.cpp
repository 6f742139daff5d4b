// The three set-ups that prepare a run: a new test (or a recheck's second half), the first
// half of a recheck, and the continuation of a test opened from its file.

#include "trawlix/engine/link_test_engine.h"

#include "trawlix/common/byte_text.h"
#include "suite/text/url_reading.h"
#include "trawlix/engine/text/resolve_reference.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace trawlix {

namespace {

// Joins the parts with CRLF, with no break before the first part or after the last: {"a", "b"}
// gives "a\r\nb". A break is added only once the text is non-empty, so {"", "b"} gives just "b".
std::string lines(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string &p : parts)
        text += (text.empty() ? "" : "\r\n") + p;
    return text;
}

// A URL the user typed (a starting URL, a URL to skip) as a browser's address bar reads it: no
// character references (it is not HTML), but blanks trimmed, line breaks dropped and what a
// request may not carry percent-encoded, and in its one spelling, so that it names the same URL
// as a page's link to it.
std::string typedURL(const std::string &typed)
{
    // Blanks are stripped before percent-encoding so that they are dropped rather than encoded.
    // CanonicalURL then rewrites the result in place.
    std::string url = suite::percentEncodeForRequest(suite::stripUrlBlanks(typed));
    CanonicalURL(url);
    return url;
}

int16_t numberOrZero(const std::string &text)
{
    // Empty text gives 0 without calling atoi. Other text goes through atoi, which reads only
    // leading digits ("12abc" gives 12, "abc" gives 0), and the result is narrowed to int16_t.
    return text.empty() ? int16_t(0) : int16_t(std::atoi(text.c_str()));
}

} // namespace

// Shows the error, then closes the database, which undoes any writes being held together, and
// clears the busy pointer. It always answers false so that callers can return its result directly.
bool LinkTestEngine::setupFailure(const std::string &text)
{
    out_.prompter.tell(ProgramTitle, text, BoxIcon::Critical);
    db_.CloseDataBase();
    out_.controls.setBusyPointer(false);
    return false;
}

// Turns the lookup into a blocking call. A nested event loop runs until the answer handler clears
// setupLookupWaiting_ and quits setupLoop_, or until a timer of WaitConnect seconds runs out. On
// success it answers true with the address. On failure it shows heading, label, error code and
// message, and closes the database through setupFailure.
bool LinkTestEngine::lookupNow(const std::string &host, std::string &address,
                               const std::string &heading, const std::string &labelAndName)
{
    if (!out_.lookup.winsockLoaded())
        out_.lookup.setWinsockLoaded(true);
    // A stat of -1 marks "no answer yet", so a 0 left over from an earlier lookup is never read as
    // success.
    status_ = {-1, {}};
    setupLookupWaiting_ = true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A WaitConnect of 0 or below still waits one second; for example, WaitConnect 30 with a
    // secondMs of 1000 waits 30000 ms.
    limit.start(std::max<int>(1, db_.Config.WaitConnect) * timings_.secondMs);
    // Exposes the loop so the answer handler can quit it. It is reset to null afterwards so that
    // nothing tries to quit a loop that no longer exists.
    setupLoop_ = &loop;
    out_.lookup.setHostName(host);
    // If the answer came during setHostName itself, the flag is already clear and the loop is
    // skipped, so it cannot wait for an answer that has already been handled.
    if (setupLookupWaiting_)
        loop.exec();
    setupLoop_ = nullptr;
    if (setupLookupWaiting_) {
        // No answer in time: given up as a host without an address.
        setupLookupWaiting_ = false;
        status_ = {ResultCodes::NoDns, ResultCodes::lookupFailureText(ResultCodes::NoDns)};
    }
    if (status_.stat == 0) {
        address = out_.lookup.hostAddress();
        return true;
    }
    // A lookup failure's message is replaced with the stored lookup wording, so the box shows the
    // same text a run would store.
    if (ResultCodes::isLookupFailure(status_.stat))
        status_.msg = ResultCodes::lookupFailureText(status_.stat);
    return setupFailure(lines({heading, labelAndName, "Error code: " + std::to_string(status_.stat),
                               "Error message: " + status_.msg}));
}

// Rebuilds homeSites_ from the configured starting URLs. With queueAndLookUp, as for a new test,
// each URL is also queued as a site entry and its host is looked up now. Without it, as for a
// continued test, the address comes from the host's Host/IP row (port "-"). If there is no row, a
// lookup is made only when the starting URL was never reached. On any failure the method answers
// false and homeSites_ keeps the entries built so far.
bool LinkTestEngine::buildHomeSiteList(bool queueAndLookUp)
{
    homeSites_.clear();
    const TestConfiguration &c = db_.Config;
    // The count is TestCount clamped to at least 0 and at most the list size: TestCount 5 with 3
    // URLs gives 3, and -1 gives 0.
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max<int>(0, c.TestCount)),
                                                    c.URLTest.size());
    for (std::size_t i = 0; i < count; ++i) {
        const StartURLParts entry = splitStartURLEntry(c.URLTest[i]);
        const std::string url = typedURL(entry.url); // what is requested; entry.url as typed
        std::string password;
        if (!entry.storedPassword.empty()) {
            // An unreadable stored password stops the whole set-up; the entry is not skipped.
            const PasswordResult plain = out_.passwords.unprotect(entry.storedPassword);
            if (!plain.ok)
                return setupFailure(lines({"The stored password of a starting URL cannot be read.",
                                           "  URL was: " + entry.url,
                                           "  Error: " + plain.error,
                                           "Enter the site ID and password of this URL again."}));
            password = plain.text;
        }
        if (queueAndLookUp) {
            SiteEntry start;
            start.PageURL = " ";
            start.PageTitle = "This is a starting URL";
            start.ReferenceType = "start";
            start.ReferenceURL = entry.url;
            start.FullRefURL = url;
            if (!db_.NewSiteEntry(start)) {
                out_.controls.setBusyPointer(false);
                return false;
            }
        }
        UrlParts parts;
        std::string message;
        // Parsing uses the canonical form, while messages show entry.url as the user typed it.
        if (ParseURL(url, parts, message, c.DoCGI) != 0)
            return setupFailure(lines({queueAndLookUp ? "An error occurred while parsing start URL"
                                                      : "An error occurred while restoring a 'home' URL",
                                       "  URL was: " + entry.url, "  Error: " + message}));
        HomeSiteEntry home;
        // The host is lowercased once here, so later comparisons against this entry's host do not
        // need to fold case.
        home.Host = bytetext::lower(parts.host);
        home.IP = parts.ip;
        home.Port = EffectivePort(parts.service, parts.port);
        home.Service = parts.service;
        home.Path = parts.path;
        home.SiteID = entry.siteID;
        home.Password = password;
        // An entry with no host, such as one written as an address, is kept with the parsed IP and
        // needs no lookup.
        if (!parts.host.empty()) {
            if (queueAndLookUp) {
                if (!lookupNow(parts.host, home.IP,
                               "NewTestSetup: Error occurred while setting up 'home' site URL's",
                               "URL: " + entry.url))
                    return false;
            } else {
                HostIPEntry base;
                base.HostName = parts.host;
                base.HostPort = "-";
                bool found = false;
                if (!db_.RetrieveFromHostIP(base, found)) {
                    out_.controls.setBusyPointer(false);
                    return false;
                }
                bool unreached = false;
                // The starting URL's queue state is checked only when the Host/IP row is missing.
                if (!found && !db_.startingURLQueued(url, unreached)) {
                    out_.controls.setBusyPointer(false);
                    return false;
                }
                if (found) {
                    home.IP = base.HostIP;
                } else if (unreached) {
                    // A run cut before it reached its starting URL has not stored the host
                    // yet: the address is looked up as for a new test, and the run stores the
                    // host when it gets there.
                    if (!lookupNow(parts.host, home.IP,
                                   "InterruptedTestSetup: Error occurred while setting up 'home' "
                                   "site URL's",
                                   "URL: " + entry.url))
                        return false;
                } else {
                    // The row is missing and the starting URL was reached, so the stored test no
                    // longer holds this host's address and cannot be continued.
                    return setupFailure(lines(
                        {"An error occurred while looking for a 'home' host IP address",
                         "in the Host/IP table.  The entry was not found.  Only a 'New'",
                         "can be done using this configuration!",
                         "The host address not found was for " + parts.host}));
                }
            }
        }
        // An entry is added only after all its checks pass.
        homeSites_.push_back(std::move(home));
    }
    return true;
}

// Rebuilds proxy_ from the configuration. The proxy server and the no-proxy hosts are parsed
// whether or not a proxy is used, but addresses are looked up only when it is. Entries that
// already carry an IP, or have no host, are not looked up.
bool LinkTestEngine::setUpProxy(const std::string &setupName)
{
    const TestConfiguration &c = db_.Config;
    proxy_ = ProxySettings{};
    proxy_.UseProxy = c.UseProxy;
    proxy_.ProxyDNS = c.ProxyDNS;
    std::string message;
    if (!c.ProxyServer.empty())
        ParseProxyHost(c.ProxyServer, proxy_.ProxyServerEntry, message);
    // The count is clamped as for the starting URLs. A no-proxy entry that fails to parse is left
    // out without a message.
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max<int>(0, c.DontProxyCount)),
                                                    c.DontProxy.size());
    for (std::size_t i = 0; i < count; ++i) {
        ProxyHostEntry entry;
        if (ParseProxyHost(c.DontProxy[i], entry, message) == 0)
            proxy_.NoProxyHosts.push_back(entry);
    }
    if (!proxy_.UseProxy)
        return true;
    ProxyHostEntry &server = proxy_.ProxyServerEntry;
    if (server.IP.empty() && !server.Host.empty() &&
        !lookupNow(server.Host, server.IP,
                   setupName + ": Error occurred while looking up the Proxy Host IP address",
                   "Proxy Host: " + server.Host))
        return false;
    // The loop works by reference so each looked-up address is written straight into proxy_.
    for (ProxyHostEntry &entry : proxy_.NoProxyHosts) {
        if (entry.IP.empty() && !entry.Host.empty() &&
            !lookupNow(entry.Host, entry.IP,
                       setupName + ": Error occurred while looking up IP address of hosts not "
                                   "requiring use of the Proxy Server",
                       "Host: " + entry.Host))
            return false;
    }
    return true;
}

// Opens a write hold (or continues a recheck's), runs prepareNewTest and ends the hold. If a
// failure leaves the hold open, the database is closed, which undoes the set-up's writes.
bool LinkTestEngine::NewTestSetup(bool clear)
{
    // A recheck's reset still held (ReTestSetup failed otherwise, closing the database).
    const bool recheck = std::exchange(recheckHeld_, false) && db_.writingTogether();
    purpose_ = TimerPurpose::None;
    tmrMisc_.stop();
    out_.controls.setBusyPointer(true);
    view_.setOperation("Preparing to run test - ensuring tables are clear");
    // Lets the new operation text and busy pointer appear before the slow work starts.
    QCoreApplication::processEvents();
    // The set-up's writes belong together: a set-up cut short leaves the test as it was (a
    // completed test keeps its results), never one that is under way without its starting
    // URLs or its exclusions. Every failure below closes the database, which undoes them.
    if (!db_.beginWritesTogether()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    // Some failures inside prepareNewTest have already closed the database. The database is closed
    // here only when the hold is still open.
    if (!prepareNewTest(clear)) {
        if (db_.writingTogether())
            db_.CloseDataBase();
        return false;
    }
    out_.controls.setBusyPointer(false);
    // A recheck's reset stays held into its run, until a starting URL answers.
    recheckHolding_ = recheck;
    unreachedStarts_.clear();
    // Ending the hold keeps the set-up's writes, and the result of that step is the set-up's
    // answer.
    return db_.endWritesTogether();
}

// The steps run in this order: clear tables, reset counts, reread the configuration, open the
// tables, build and queue the starting URLs, record the run times, store the exclusions, set up
// the proxy. The configuration is reread before the starting URLs because buildHomeSiteList and
// the exclusions read db_.Config.
bool LinkTestEngine::prepareNewTest(bool clear)
{
    if (clear && !db_.ClearOutTables()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    ClockTicked = false;
    db_.Counts = ProgressCounts{};

    view_.setOperation("Preparing to run test - recording startup info");
    out_.controls.showActivity("Rechecking configuration options");
    if (!db_.GetINIDBData()) {
        db_.CloseDataBase();
        out_.controls.setBusyPointer(false);
        return false;
    }
    if (!db_.OpenAllTables()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    db_.resetToTestList();

    out_.controls.showActivity("Setting up starting URL's in Site Table");
    if (!buildHomeSiteList(true))
        return false;

    TestConfiguration &c = db_.Config;
    // The run times are reset both in memory and in the stored INI values, so that a later
    // continuation restores zero.
    c.RunStarted = RunDateText();
    c.RunFinished.clear();
    c.Minutes = 0;
    c.Hours = 0;
    if (!db_.UpdateINI("RunStarted", c.RunStarted) || !db_.UpdateINI("RunFinished", "") ||
        !db_.UpdateINI("Minutes", "0") || !db_.UpdateINI("Hours", "0")) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    db_.ShowProgressCounts();

    purpose_ = TimerPurpose::None;
    exclusionList_.clear();
    const std::size_t skips = std::min<std::size_t>(std::size_t(std::max<int>(0, c.SkipCount)),
                                                    c.URLSkip.size());
    if (skips > 0)
        out_.controls.showActivity("Setting URL's to be excluded");
    for (std::size_t i = 0; i < skips; ++i) {
        const std::string &url = c.URLSkip[i];
        UrlParts parts;
        std::string message;
        // A URL to skip is read as a typed URL so that it matches the form of the links pages
        // give.
        if (ParseURL(typedURL(url), parts, message, c.DoCGI) != 0)
            return setupFailure(lines({"An error occurred while parsing URL to skip",
                                       "  URL was: " + url, "  Error: " + message}));
        // The exclusion is keyed by address: the written IP if there is one, otherwise a lookup.
        std::string address = parts.ip;
        if (address.empty() &&
            !lookupNow(parts.host, address,
                       "NewTestSetup: Error occurred while setting up URL's to be skipped",
                       "URL: " + url))
            return false;
        ExclusionEntry exclusion;
        // The key is the service, the address, then ":" and the effective port. ExclusionURL is
        // path plus file, with "#name" added when there is a fragment.
        exclusion.ServiceHost =
            parts.service + address + ":" + EffectivePort(parts.service, parts.port);
        exclusion.ExclusionURL = parts.path + parts.file;
        if (!parts.name.empty())
            exclusion.ExclusionURL += "#" + parts.name;
        // Marks the exclusion as given by the user rather than read from a robots file.
        exclusion.FromRobot = false;
        if (!db_.InsertIntoExclusion(exclusion)) {
            out_.controls.setBusyPointer(false);
            return false;
        }
        // The exclusion is kept in memory as well as stored, matching what InterruptedTestSetup
        // reloads from the table.
        exclusionList_.push_back(std::move(exclusion));
    }

    return setUpProxy("NewTestSetup");
}

// Reopens the database, starts a write hold and sets recheckHeld_, then drops and recreates the
// Host/IP and Exclusion tables and resets the rest for a recheck. It leaves the hold open for
// NewTestSetup to carry on and end.
bool LinkTestEngine::ReTestSetup()
{
    purpose_ = TimerPurpose::None;
    tmrMisc_.stop();
    out_.controls.setBusyPointer(true);
    view_.setOperation("Setting up for a Retest - please wait");
    // Cursors over the tables about to be dropped must not outlive them.
    if ((db_.DBIsOpen() && !db_.CloseDataBase()) || !db_.OpenDataBase()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    // The recheck's reset is held together with the set-up of its run (NewTestSetup, which
    // follows at once, ends the hold): a recheck cut before its starting URLs are queued leaves
    // the completed test as it was, never one that says it is complete with its results gone.
    if (!db_.beginWritesTogether()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    // The flag is set only after the hold has begun, so NewTestSetup never believes it holds a
    // reset that was never started.
    recheckHeld_ = true;

    // A stage drops table when create is null and otherwise calls create. Each table is dropped
    // before it is recreated.
    struct Stage {
        const char *activity;
        const char *failure;
        const char *table;
        bool (TestDatabase::*create)();
    };
    const Stage stages[] = {
        {"ReCheck Setup - deleting Host/IP Table", "deleting HostIP Table", "HostIPTable", nullptr},
        {"ReCheck Setup - recreating Host/IP Table", "recreating HostIP Table for retest", nullptr,
         &TestDatabase::CreateHostIPTable},
        {"ReCheck Setup - deleting Exclusion Table", "deleting Exclusion Table", "ExclusionTable",
         nullptr},
        {"ReCheck Setup - recreating Exclusion Table", "recreating Exclusion Table for retest",
         nullptr, &TestDatabase::CreateExclusionTable},
    };
    for (const Stage &stage : stages) {
        out_.controls.showActivity(stage.activity);
        if (stage.create) {
            if (!(db_.*stage.create)()) {
                out_.controls.setBusyPointer(false);
                return false;
            }
            continue;
        }
        // A missing database handle is thrown as the same DbError as a failed drop, so both reach
        // one message.
        try {
            SqlDatabase *sql = db_.TestDB();
            if (!sql)
                throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
            sql->dropTable(stage.table);
        } catch (const DbError &e) {
            // Closing the database here undoes the drops made under the hold. recheckHeld_ stays
            // set, but NewTestSetup only honours it while writingTogether() is true.
            return setupFailure(lines({std::string("ReTestSetup: An error occurred while ") +
                                           stage.failure,
                                       "Error code: " + std::to_string(e.code()),
                                       std::string("Error message: ") + e.what()}));
        }
    }
    if (!db_.ResetTablesForRetest()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    // Both lists are emptied here; NewTestSetup rebuilds them.
    homeSites_.clear();
    exclusionList_.clear();
    return true;
}

// Continues a stored test without a write hold. It rebuilds the starting URLs from stored host
// rows, restores the run times and the exclusions from their tables, then sets up the proxy. Only
// this path clears the busy pointer on success; NewTestSetup does so itself.
bool LinkTestEngine::InterruptedTestSetup()
{
    purpose_ = TimerPurpose::None;
    tmrMisc_.stop();
    out_.controls.setBusyPointer(true);
    view_.setOperation("Loading info for Incomplete Test restart");
    recheckHolding_ = false;
    if (!db_.OpenAllTables()) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    db_.resetToTestList();

    out_.controls.showActivity("Interrupted Test Setup - restore URL's to check");
    if (!buildHomeSiteList(false))
        return false;

    out_.controls.showActivity("Interrupted Test Setup - restore times, etc.");
    TestConfiguration &c = db_.Config;
    std::string minutes, hours;
    if (!db_.RetrieveFromINI("RunStarted", c.RunStarted) ||
        !db_.RetrieveFromINI("RunFinished", c.RunFinished) ||
        !db_.RetrieveFromINI("Minutes", minutes) || !db_.RetrieveFromINI("Hours", hours)) {
        out_.controls.setBusyPointer(false);
        return false;
    }
    // A missing stored value counts as 0 minutes or 0 hours.
    c.Minutes = numberOrZero(minutes);
    c.Hours = numberOrZero(hours);
    ClockTicked = false;
    db_.ShowProgressCounts();

    purpose_ = TimerPurpose::None;
    exclusionList_.clear();
    out_.controls.showActivity("Interrupted Test Setup - restore Exclusion's array");
    std::unique_ptr<RecordSet> walk;
    ExclusionEntry entry;
    // The cursor in walk carries over between calls. An entry with an empty ServiceHost ends the
    // walk.
    for (;;) {
        if (!db_.ReloadExclusionsToMem(walk, entry)) {
            out_.controls.setBusyPointer(false);
            return false;
        }
        if (entry.ServiceHost.empty())
            break;
        // entry is reused on each call, so a copy is stored.
        exclusionList_.push_back(entry);
    }

    // The proxy entries get their addresses as for a new test.
    if (!setUpProxy("InterruptedTestSetup"))
        return false;
    out_.controls.setBusyPointer(false);
    return true;
}

} // namespace trawlix
