// The report run driver: one production per chosen output kind, each from fresh selections.

#include "trawlix/reports/core/report_runner.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/core/page_text.h"

#include <QCoreApplication>

#include <cmath>

namespace trawlix {

namespace {

// Builds an anchor followed by CRLF. File and label are inserted as given, with no escaping.
std::string link(const std::string &file, const std::string &label)
{
    return "<a href=\"" + file + "\">" + label + "</a>\r\n";
}

// Written into each summary navigation bar, just before the index link prefix.
const char *const NavigationMarker = "<!-- **Trawlix** - Navigation Marker -->";

// What the end of a completed run asks for: the test's report settings, no on-screen report.
ReportRunOptions autoReportOptions(const TestConfiguration &c)
{
    ReportRunOptions o;
    o.FTP = c.FTP;
    o.File = c.File;
    o.Gopher = c.Gopher;
    o.Mail = c.Mail;
    o.News = c.News;
    o.NNTP = c.NNTP;
    o.Prospero = c.Prospero;
    o.Telnet = c.Telnet;
    o.WAIS = c.WAIS;
    o.Warn = c.Warn;
    o.Skipped = c.Skipped;
    o.HTMLKind = c.HTMLReport;
    o.PrintedKind = c.PrintedReport;
    o.OnScreenKind = false;
    o.SortPage = c.SortPage;
    o.SortProblem = c.SortProblem;
    o.SortError = c.SortError;
    o.Separate = c.SeparateReport;
    o.Together = c.TogetherReport;
    o.Multi = c.ReportMulti;
    o.ReportDir = c.ReportDir;
    return o;
}

} // namespace

// The generator is seeded once from random_device. randomStep maps a fraction in [0,1) to 9f+1 and
// rounds, which gives 1 to 10. The ends are half as likely as the other values: 10 needs f ≥
// 0.944.
ReportRunner::ReportRunner(const Outside &outside)
    : db_(outside.db), prompter_(outside.prompter), statusDisplay_(outside.status),
      onScreen_(outside.onScreen), programVersion_(outside.programVersion),
      sets_(outside.prompter, outside.programVersion), printTarget_(outside.printTarget),
      random_(std::random_device{}())
{
    randomStep = [this] {
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        return int(std::lround(9.0 * fraction(random_) + 1.0));
    };
}

ReportRunner::~ReportRunner() = default;

void ReportRunner::status(const std::string &text)
{
    // The text is kept so DetailStatusText can copy the last message. The display is optional.
    statusText_ = text;
    if (statusDisplay_)
        statusDisplay_->showActivity(text);
}

// Standard runs clear every custom field, so nothing from an earlier custom request reaches the
// pages or the WHERE.
void ReportRunner::SetStandardReportOptions(const ReportRunOptions &options)
{
    status("Doing Reports - initialize");
    Options = options;
    Options.CustomSelection = false;
    Options.TitleSuffix.clear();
    Options.CustomHasGood = false;
}

void ReportRunner::SetCustomReportOptions(const ReportRunOptions &options,
                                          const CustomCodeTable &codes)
{
    status("Doing Reports - initialize");
    Options = options;
    // The chosen codes are the whole selection: no filter applies, and no page says one did.
    Options.FTP = Options.File = Options.Gopher = Options.Mail = Options.News = Options.NNTP =
        Options.Prospero = Options.Telnet = Options.WAIS = Options.Warn = Options.Skipped = false;
    Options.CustomSelection = true;
    Options.TitleSuffix = " (Custom Selection)";
    Options.CustomHasGood = false;
    // Kept for BuildCustomWhereClause, which reads it again in each production.
    CustomCodes = codes;
}

bool ReportRunner::DoAutoReports(const TestConfiguration &c)
{
    SetStandardReportOptions(autoReportOptions(c));
    return DoSelectedReports();
}

// Runs each chosen kind as its own production, in the order HTML, printed, on-screen, with only
// that kind's flag set. This is because ProduceReport and the writers branch on these flags. Every
// flag is false afterwards.
bool ReportRunner::DoSelectedReports()
{
    const bool html = Options.HTMLKind, printed = Options.PrintedKind,
               onScreen = Options.OnScreenKind;
    Options.HTMLKind = Options.PrintedKind = Options.OnScreenKind = false;
    // A failure in one production does not stop the next.
    bool all = true;
    if (html) {
        Options.HTMLKind = true;
        // ProduceReport is called before the "&&", so an earlier failure never skips it.
        all = ProduceReport() && all;
        Options.HTMLKind = false;
    }
    if (printed) {
        Options.PrintedKind = true;
        all = ProduceReport() && all;
        Options.PrintedKind = false;
    }
    if (onScreen) {
        Options.OnScreenKind = true;
        all = ProduceReport() && all;
        Options.OnScreenKind = false;
    }
    // Printed documents that became files say where they are; otherwise the panel is emptied.
    if (!savedPrints_.empty()) {
        status("Printed reports saved as " + savedPrints_.front() +
               (savedPrints_.size() > 1 ? " and " + std::to_string(savedPrints_.size() - 1) +
                                              " more in the same folder"
                                        : std::string()));
        savedPrints_.clear();
    } else {
        status({});
    }
    return all;
}

// Builds the Info line and the queries, opens the database if needed, runs the chosen layout, then
// tears down all per-production state, whatever the result.
bool ReportRunner::ProduceReport()
{
    ReportRunOptions &o = Options;
    std::string sort = o.SortPage      ? "Sorted by Page URL"
                       : o.SortProblem ? "Sorted by Referenced URL"
                                       : "Sorted by Result Code and Page URL";
    // For example, a custom, together run sorted by page gives "Custom selection, All URL's
    // Together, Sorted by Page URL".
    o.Info = std::string(o.CustomSelection ? "Custom selection, " : "") +
             (o.Together ? "All URL's Together, " : "Broken, Warnings, etc. separated, ") + sort;
    BuildReportQueries(o, queries_);
    BuildOrderByClause(o, queries_);

    bool dbWasOpen = true;
    // The on-screen kind neither opens nor closes the database here.
    if (!o.OnScreenKind) {
        dbWasOpen = db_.DBIsOpen();
        // Returns before any file or printer is set up, so there is nothing to clean.
        if (!dbWasOpen && !db_.OpenDataBase())
            return false; // it has shown its box
    }
    bool ok = false;
    try {
        status("Doing reports - prepare files");
        // The HTML set's file names must exist before any page is written. If they can't be set
        // up, the production is skipped.
        if (o.HTMLKind && !sets_.SetUpReportFiles(o, files_)) {
            ok = false;
        } else if (o.PrintedKind && !printTarget_) {
            ok = false; // no printing in this program
        } else {
            // The callback captures this runner, which owns savedPrints_.
            if (o.PrintedKind) {
                // Without a printer the documents become PDF files in the report folder.
                printTarget_->prepareRequest(
                    o.ReportDir, [this](const std::string &path) { savedPrints_.push_back(path); });
                printer_ = std::make_unique<PrintedReport>(prompter_, *printTarget_,
                                                           db_.Config.TestName, programVersion_);
            }
            ok = o.Together ? produceTogether(dbWasOpen) : produceSeparated(dbWasOpen);
        }
    } catch (const DbError &e) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred preparing the reports.\r\nError: " +
                           std::to_string(e.code()) + " " + e.what() +
                           "\r\nReport preparation aborted!!",
                       BoxIcon::Critical);
        ok = false;
    }
    // A failed HTML production removes the pages it put in place. A successful one has already
    // emptied placedPages_ in finishIndex, so nothing is deleted.
    if (!ok && o.HTMLKind)
        discardSet();
    // Each production starts with no open page, held summary, placed list or printer.
    page_.reset();
    summary_.reset();
    placedPages_.clear();
    printer_.reset();
    if (!dbWasOpen)
        db_.CloseDataBase();
    return ok;
}

bool ReportRunner::writeSummaryPage(const std::string &bar)
{
    // In printed form, the summary is a whole document of its own, and nothing is held back.
    if (printed()) {
        if (!printer_->StartPrintedReport("Test Result Summary", Options.TitleSuffix))
            return false;
        if (!WriteSummaryBody())
            return false;
        PrintBlock.clear();
        return printer_->EndPrintedReport();
    }
    // After a successful heading, page_ is the open page. The bar appears only when the caller
    // built one.
    if (!WriteReportPageHeading("Test Result Summary", files_.SummaryPath))
        return false;
    if (!bar.empty())
        page_->line(bar);
    if (!WriteSummaryBody())
        return false;
    if (!bar.empty())
        page_->line(bar);
    page_->line(files_.FooterLine);
    page_->line("</body></html>");
    // Held back until every detail page of the set is in place.
    summary_ = std::move(page_);
    return true;
}

bool ReportRunner::commitSummaryPage()
{
    // No held summary means the printed form.
    if (!summary_)
        return true; // a printed report
    // If the commit fails after the file is in place, the path is recorded so discardSet deletes
    // it.
    if (!summary_->commit()) {
        // In place but not confirmed on the disk: it goes with the rest of the set.
        if (summary_->inPlace())
            placedSummary_ = files_.SummaryPath;
        prompter_.tell(ProgramTitle,
                       "An error has occurred setting up the report summary page\r\nError: " +
                           summary_->errorLine() +
                           "\r\nReport preparation aborted!",
                       BoxIcon::Critical);
        return false;
    }
    summary_.reset();
    return true;
}

// Summary first, then the detail pages.
void ReportRunner::discardSet()
{
    summary_.reset(); // its temporary file goes
    // The summary is removed before the pages it links, as it was put in place after them.
    if (!placedSummary_.empty())
        deleteRegularFile(placedSummary_);
    placedSummary_.clear();
    for (const std::string &path : placedPages_)
        deleteRegularFile(path);
    placedPages_.clear();
}

bool ReportRunner::produceTogether(bool dbWasOpen)
{
    ReportRunOptions &o = Options;
    SqlClause where;
    // The custom WHERE lists only the chosen codes. The standard one adds the exclusion of type 2.
    if (o.CustomSelection) {
        BuildCustomWhereClause(o, CustomCodes, queries_);
        where = queries_.ReportWhere;
    } else {
        // A standard together report leaves out the good results; a custom one lists the good
        // codes chosen.
        BuildStandardWhereClause(o, queries_);
        where = whereNotGood(queries_.ReportWhere);
    }
    // The viewer gets the unordered union and runs it itself. No count or pages are made, and the
    // production fails only when there is no viewer.
    if (o.OnScreenKind) {
        if (onScreen_)
            onScreen_->openOnScreenReport("Report for " + db_.Config.TestName,
                                          onScreenSelection(queries_, where));
        return onScreen_ != nullptr;
    }
    status("Doing Reports - get item count for summary");
    int32_t count = 0;
    // When the count is zero, the summary is still written but has no bar and no detail page.
    if (!CountReportItems(db_, prompter_, dbWasOpen, queries_, where, count))
        return false;
    status("Doing Reports - preparing summary report");
    std::string bar;
    if (count > 0 && html())
        bar = std::string("<center>\r\n") + NavigationMarker + files_.IndexLinkPrefix +
              "[Summary]\r\n<a href=\"" + files_.AllFile + "\">[Detail]</a></center><hr>";
    if (!writeSummaryPage(bar))
        return false;
    if (count > 0) {
        status("Doing Reports - get items for detail");
        // This second text is the one copied into DetailStatusText.
        status("Doing Reports - preparing detail report");
        DetailStatusText = statusText_;
        std::string title = o.SortPage      ? "Detail - Sorted by Page URL"
                             : o.SortProblem ? "Detail - Sorted by Referenced URL"
                                             : "Detail - Sorted by Result Code and Page URL";
        // One page holds every type, so all three suppression notices may appear.
        if (!WriteDetailReport(title,
                               "<center><a href=\"" + files_.SummaryFile +
                                   "\">[Summary]</a>\r\n[Detail]</center>",
                               count, true, true, true, files_.AllPath, where))
            return false;
    }
    // The summary is committed only after the detail page is in place, so it never links to a
    // missing page.
    if (!commitSummaryPage())
        return false;
    return finishIndex();
}

bool ReportRunner::produceSeparated(bool dbWasOpen)
{
    ReportRunOptions &o = Options;
    if (o.CustomSelection)
        BuildCustomWhereClause(o, CustomCodes, queries_);
    else
        BuildStandardWhereClause(o, queries_);
    // Copied once. Each kind then derives its own "ResultType = n" clause from it.
    const SqlClause base = queries_.ReportWhere;

    // The member pointers pick the file name and path of the kind within files_.
    struct Kind {
        int type;
        const char *word;       // in the status texts
        const char *label;      // in the navigation bars
        const char *titleWord;  // of the page title
        bool cant, warn, skip;  // the notices of its page
        std::string ReportSetFiles::*file;
        std::string ReportSetFiles::*path;
        int32_t count = 0;
        std::string linkText;
    };
    // This order is also the order of the five link slots in every navigation bar.
    Kind kinds[] = {
        {ResultGood, "good", "[Good]", "Good URL's", false, false, true,
         &ReportSetFiles::GoodFile, &ReportSetFiles::GoodPath, 0, {}},
        {ResultSkipped, "skipped", "[Skipped]", "Skipped URL's", false, false, true,
         &ReportSetFiles::SkipFile, &ReportSetFiles::SkipPath, 0, {}},
        {ResultBroken, "broken", "[Broken]", "Broken URL's", false, false, false,
         &ReportSetFiles::BrokeFile, &ReportSetFiles::BrokePath, 0, {}},
        {ResultCant, "can't check", "[Can't Check]", "Can't Check URL's", true, false, false,
         &ReportSetFiles::CantFile, &ReportSetFiles::CantPath, 0, {}},
        {ResultWarning, "warning", "[Warnings]", "Warnings", false, true, false,
         &ReportSetFiles::WarnFile, &ReportSetFiles::WarnPath, 0, {}},
    };
    for (Kind &k : kinds) {
        // Good results are counted only when a custom selection chose a good code. Standard runs
        // clear CustomHasGood, so they never get a good page.
        if (k.type == ResultGood && !o.CustomHasGood)
            continue;
        status(std::string("Doing Reports - get '") + k.word + "' count for summary");
        if (!CountReportItems(db_, prompter_, dbWasOpen, queries_, whereOfType(base, k.type),
                              k.count))
            return false;
        // An empty kind gets no link text, which drops it from every bar.
        if (k.count > 0)
            k.linkText = link(files_.*k.file, k.label);
    }

    status("Doing Reports - preparing summary report");
    const std::string summaryLink = link(files_.SummaryFile, "[Summary]");
    // The summary slot is passed as both current and first. If no kind has items, the bar equals
    // "[Summary]\r\n" and comes back empty.
    std::string bar = BuildNavigationBar("[Summary]\r\n", "[Summary]\r\n", kinds[0].linkText,
                                         kinds[1].linkText, kinds[2].linkText,
                                         kinds[3].linkText, kinds[4].linkText);
    if (!bar.empty() && html())
        bar = std::string("<center>\r\n") + NavigationMarker + files_.IndexLinkPrefix + bar +
              "</center><hr>";
    if (!writeSummaryPage(bar))
        return false;

    const std::string sort = o.SortPage      ? " - Sorted by Page URL"
                             : o.SortProblem ? " - Sorted by Referenced URL"
                                             : " - Sorted by Result Code and Page URL";
    // The status is set even for empty kinds, which are then skipped.
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const Kind &k = kinds[i];
        status(std::string("Doing Reports - preparing '") + k.word + "' detail report");
        DetailStatusText = statusText_;
        if (k.count <= 0)
            continue;
        std::string places[5];
        // The page's own slot shows its plain label, and the others keep their links. For example,
        // for i=2, Broken appears as "[Broken]\r\n" between the Skipped and Can't Check links.
        for (size_t j = 0; j < 5; ++j)
            places[j] = j == i ? std::string(k.label) + "\r\n" : kinds[j].linkText;
        std::string navigation =
            "<center>" +
            BuildNavigationBar(std::string(k.label) + "\r\n", summaryLink, places[0], places[1],
                               places[2], places[3], places[4]) +
            "</center>";
        // Each kind's page shows only the notices its flags select: can't check, warnings, or
        // skipped.
        if (!WriteDetailReport(k.titleWord + sort, navigation, k.count, k.cant, k.warn, k.skip,
                               files_.*k.path, whereOfType(base, k.type)))
            return false;
    }
    if (!commitSummaryPage())
        return false;
    return finishIndex();
}

bool ReportRunner::finishIndex()
{
    status("Doing Reports - finalizing");
    if (!Options.HTMLKind)
        return true;
    // The set is whole and stays, whatever happens to the index: the next index lists it.
    placedPages_.clear();
    const std::string &folder = Options.ReportDir;
    if (!files_.MultiInUse)
        return sets_.WriteSingleSetIndex(folder);
    // The steps run in order and stop at the first failure.
    return sets_.AddIndexLinkToFirstSet(folder) && sets_.ReadReportSetMarkers(folder) &&
           sets_.WriteReportIndex(folder);
}

bool ReportRunner::WriteDetailReport(const std::string &title, const std::string &navigation,
                                     int32_t count, bool cantCheckNotice, bool warningNotice,
                                     bool skippedNotice, const std::string &path,
                                     const SqlClause &where)
{
    // Shows the error box and drops the open page before returning false.
    auto failure = [&](int number, const std::string &text) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred preparing the reports - filename: " + path +
                           "\r\nError: " + std::to_string(number) + " " + text +
                           "\r\nReport preparation aborted!!",
                       BoxIcon::Critical);
        page_.reset();
        return false;
    };
    std::unique_ptr<Statement> rows;
    try {
        SqlDatabase *db = db_.TestDB();
        if (!db)
            throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
        SqlClause select = detailSelection(queries_, where);
        // The life token lets ShowDetailProgress detect that the database went away while events
        // were processed.
        rows = std::make_unique<Statement>(*db, select.text);
        detailLife_ = db->lifeToken();
        // Values are bound from index 1, and the WHERE values appear twice because of the union.
        for (size_t i = 0; i < select.params.size(); ++i)
            rows->bind(int(i) + 1, select.params[i]);
    } catch (const DbError &e) {
        return failure(e.code(), e.what());
    }
    if (printed()) {
        if (!printer_->StartPrintedReport(title, Options.TitleSuffix))
            return false;
    } else {
        if (!WriteReportPageHeading(title, path))
            return false;
        page_->line(navigation + "<hr>");
    }
    // In printed form, this also fills PrintBlock, starting with a blank line. The block is
    // printed only when there is notice text.
    std::string notice = BuildSuppressionNotice(cantCheckNotice, warningNotice, skippedNotice);
    if (!notice.empty()) {
        if (printed()) {
            if (!printBlock())
                return false;
        } else {
            page_->line(notice);
        }
    }
    DetailSort sort = Options.SortPage      ? DetailSort::Page
                      : Options.SortProblem ? DetailSort::Referenced
                                            : DetailSort::Code;
    // If writing the rows fails, the open page is dropped and the path is not recorded.
    if (!writeDetail(sort, count, path, *rows)) {
        page_.reset();
        return false;
    }
    if (printed()) {
        PrintBlock.clear();
        printer_->EndPrintedReport(); // its answer does not change the result
        return true;
    }
    page_->line("<hr>" + navigation + "<hr>");
    page_->line(files_.FooterLine);
    page_->line("</body></html>");
    // A page put in place but not confirmed is still recorded, so a failed set removes it.
    if (!page_->commit()) {
        if (page_->inPlace())
            placedPages_.push_back(path); // on the disk all the same: the failed set removes it
        return failure(page_->errorNumber(), page_->errorText());
    }
    // Recorded so that a later failure in this production deletes the page.
    placedPages_.push_back(path);
    page_.reset();
    return true;
}

// Builds the HTML notice, with lines separated by <br>. In printed form, it builds the same
// sentences as print lines. It returns an empty string when no notice applies.
std::string ReportRunner::BuildSuppressionNotice(bool cantCheckNotice, bool warningNotice,
                                                 bool skippedNotice)
{
    const ReportRunOptions &o = Options;
    std::string text;
    if (printed()) {
        PrintBlock.clear();
        AddPrintLine("N", 0, " ");
    }
    if (cantCheckNotice) {
        const std::pair<bool, const char *> names[] = {
            {o.FTP, "FTP URL's"},       {o.File, "File URL's"},     {o.Gopher, "Gopher URL's"},
            {o.Mail, "Mailto URL's"},   {o.News, "News URL's"},     {o.NNTP, "NNTP URL's"},
            {o.Prospero, "Prospero URL's"}, {o.Telnet, "Telnet URL's"}, {o.WAIS, "WAIS URL's"},
        };
        std::string list;
        // For example, FTP and Mail give "FTP URL's, Mailto URL's".
        for (const auto &[set, name] : names)
            if (set)
                list += (list.empty() ? "" : ", ") + std::string(name);
        if (!list.empty()) {
            text += "The \"can't check\" messages for " + list + " have been suppressed.<br>";
            if (printed())
                AddPrintLine("N", 2,
                             "The \"can't check\" messages for " + list + " have been suppressed.");
        }
    }
    // A notice is shown only when the page asks for it and the matching filter is set.
    if (warningNotice && o.Warn) {
        text += "The HTML warning messages have been suppressed.<br>";
        if (printed())
            AddPrintLine("N", 2, "The HTML warning messages have been suppressed.");
    }
    if (skippedNotice && o.Skipped) {
        text += "The messages for skipped URL's have been suppressed.<br>";
        if (printed())
            AddPrintLine("N", 2, "The messages for skipped URL's have been suppressed.");
    }
    return text.empty() ? text : "<center>" + text + "</center>";
}

std::string ReportRunner::BuildNavigationBar(const std::string &current, const std::string &first,
                                             const std::string &second, const std::string &third,
                                             const std::string &fourth, const std::string &fifth,
                                             const std::string &sixth)
{
    // An empty result means the bar would show only the current page.
    std::string bar = first + second + third + fourth + fifth + sixth;
    return bar == current ? std::string() : bar;
}

void ReportRunner::AddPrintLine(const std::string &style, int16_t indent, const std::string &text)
{
    PrintLine line;
    line.Style = style;
    // The indent is stored as decimal text, and each line starts without the continuation mark.
    line.Indent = std::to_string(indent);
    line.LineText = text;
    line.Continuation = false;
    PrintBlock.push_back(std::move(line));
}

bool ReportRunner::printBlock()
{
    // The block is cleared whether or not printing succeeds.
    bool ok = printer_->PrintLineBlock(PrintBlock);
    PrintBlock.clear();
    return ok;
}

void ReportRunner::ShowDetailProgress()
{
    // One item is counted down on each call. The status refreshes only when the countdown reaches
    // 0, then restarts at 1 to 10. For example, after a step of 3, the next refresh comes four
    // calls later.
    --ItemsRemaining;
    if (UpdateCountdown <= 0) {
        UpdateCountdown = int16_t(randomStep());
        // Kept at zero if more rows arrive than were counted.
        if (ItemsRemaining < 0)
            ItemsRemaining = 0;
        status(DetailStatusText + " (" + std::to_string(ItemsRemaining) + ")");
        // Events are processed only when an application object exists.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // If the database closed while events were processed, the DbError ends the production
        // through ProduceReport's handler.
        if (detailLife_.expired())
            throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
    } else {
        --UpdateCountdown;
    }
}

} // namespace trawlix
