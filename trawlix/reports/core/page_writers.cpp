// The report page writers: the heading block with its marker comments, the summary body and the
// three detail writers, which walk the rows of a detail selection grouped by page URL, by
// referenced URL or by result code. Every outside text is escaped; link targets are escaped in
// the attribute, so each link still leads where the URL does.

#include "trawlix/reports/core/report_runner.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/core/page_text.h"

namespace trawlix {

namespace {

std::string num(int64_t n) { return std::to_string(n); }

// The escaped URL is both the href and the visible link text.
std::string anchor(const std::string &url)
{
    return "<a href=\"" + htmlText(url) + "\">" + htmlText(url) + "</a>";
}

// The word before a result line's code.
std::string resultWord(int16_t type)
{
    switch (type) {
    case ResultGood: return "Good link: ";
    case ResultSkipped: return "Skipped link: ";
    case ResultBroken: return "Broken link: ";
    case ResultCant: return "Can't Check URL: ";
    case ResultWarning: return "Warning message: ";
    default: return {}; // a selection of tested rows yields no other type
    }
}

// Same five result types as resultWord, in the parenthesised form used in result-code group
// headers; other types give an empty label.
std::string resultLabel(int16_t type)
{
    switch (type) {
    case ResultGood: return "(Good link)";
    case ResultSkipped: return "(Skipped link)";
    case ResultBroken: return "(Broken link)";
    case ResultCant: return "(Can't Check URL)";
    case ResultWarning: return "(Warning message)";
    default: return {};
    }
}

std::string timesText(int32_t refCount)
{
    // Only a count above one is shown, in bold: 3 gives " (<b>3 times</b>)".
    return refCount > 1 ? " (<b>" + num(refCount) + " times</b>)" : std::string();
}

// The referencing page of an entry: its link with the page's title, or the no-page text.
std::string pageWithTitle(const DetailRow &r)
{
    // A title of only blanks counts as none, so nothing is added after the link.
    std::string title = trimmedText(r.PageTitle);
    std::string text = anchor(r.PageURL);
    if (!title.empty())
        text += " (" + htmlText(title) + ")";
    return text;
}

} // namespace

// Opens page_ at path and writes the head, with the page title and five marker comments, then the
// banner tables. If the open fails, it tells the user the error number and text, drops page_ and
// returns false, so no later writer can use the failed page.
bool ReportRunner::WriteReportPageHeading(const std::string &pageTitle, const std::string &path)
{
    const TestConfiguration &c = db_.Config;
    page_ = std::make_unique<PageFile>(path);
    if (!page_->open()) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred setting up the page heading for \r\n" + path +
                           "\r\nError: " + num(page_->errorNumber()) + " " + page_->errorText() +
                           "\r\nReport preparation aborted!",
                       BoxIcon::Critical);
        page_.reset();
        return false;
    }
    PageFile &p = *page_;
    // The page declares UTF-8 because every outside text here passes through htmlText or
    // markerValue, both of which yield UTF-8.
    p.line(std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\"><title>") +
           ProgramTitle + "/" + htmlText(c.TestName) + " - " + htmlText(pageTitle) + "</title>");
    // Marker values go through markerValue, not htmlText, so they read back as written; only line
    // breaks and comment closers are altered.
    p.line("<!-- **Trawlix** - Test Title: " + markerValue(c.TestName) + " -->");
    p.line("<!-- **Trawlix** - Page Title: " + markerValue(pageTitle) + " -->");
    p.line("<!-- **Trawlix** - Prepared: " + markerValue(files_.Prepared) + " -->");
    p.line("<!-- **Trawlix** - FileName: " + markerValue(path) + " -->");
    p.line("<!-- **Trawlix** - Info: " + markerValue(Options.Info) + " -->");
    p.line("</head>");
    p.line("<body background=\"backgrnd.jpg\" vlink=FF0000>");
    p.line("<table width = 100%><tr>");
    p.line(std::string("<td valign=top width = 50%><b>") + ProgramTitle + "<br>Version " +
           programVersion_ + "</b></td>");
    p.line("<td valign=top align=right width = 50%><b>Corvane Software</b></td>");
    p.line("</tr></table>");
    p.line("<center><table BORDER cellpadding = 10>");
    p.line("<tr><td align=middle><font size=5><b>" + htmlText(c.TestName) + "</b></font><br>");
    p.line("<font size=4><b>" + htmlText(pageTitle) + Options.TitleSuffix + "</b></font>");
    p.line("</td></tr></table></center><p><hr>");
    return true;
}

// Writes the run summary as HTML, as printed lines, or both. H writes to page_ only when html()
// holds, and P adds to PrintBlock only when printed() holds. The block is sent by printBlock at
// the end, and its result is returned.
bool ReportRunner::WriteSummaryBody()
{
    const TestConfiguration &c = db_.Config;
    const ProgressCounts &n = db_.Counts;
    // One content, two forms: HTML lines for a page, a block of printed lines for the printer.
    auto H = [this](const std::string &line) {
        if (html())
            page_->line(line);
    };
    auto P = [this](const char *style, int16_t indent, const std::string &text) {
        if (printed())
            AddPrintLine(style, indent, text);
    };
    // Clearing first keeps lines of an earlier block from being printed again with this one.
    PrintBlock.clear();
    H("<center><b>Test started:</b> " + htmlText(c.RunStarted) + "<br>");
    P("N", 0, " ");
    P("N", 9, "Test started: " + c.RunStarted);
    std::string elapsed;
    if (!c.RunFinished.empty()) {
        H("<b>Test finished:</b> " + htmlText(c.RunFinished) + "<br>");
        H("<b>Elapsed time:</b> ");
        P("B", 9, "Test finished: " + c.RunFinished);
        elapsed = "Elapsed time: ";
    } else {
        H("<b>**Test not yet completed**</b><br>");
        H("<b>Elapsed time so far:</b> ");
        P("B", 9, "**Test not yet completed**");
        elapsed = "Elapsed time so far: ";
    }
    // Hours appear only when not zero, while minutes always do: 0 hours and 5 minutes gives "5
    // minutes".
    if (c.Hours != 0) {
        H(num(c.Hours) + " hours, ");
        elapsed += num(c.Hours) + " hours, ";
    }
    H(num(c.Minutes) + " minutes<br>");
    P("N", 9, elapsed + num(c.Minutes) + " minutes");
    if (c.HomeSite) {
        H("<i>Testing only home site</i>");
        P("I", 9, "Testing only home site");
    }
    H("</center>");
    H("<b>Starting URL's</b><dl>");
    P("N", 0, " ");
    P("B", 0, "Starting URL's");
    P("N", 0, " ");
    // TestCount limits how many entries are shown, and the vector's size keeps the index in range.
    for (int i = 0; i < c.TestCount && i < int(c.URLTest.size()); ++i) {
        // The site ID and password after the first comma are never shown.
        const std::string &entry = c.URLTest[size_t(i)];
        // With no comma, find returns npos and substr takes the whole entry.
        const std::string url = entry.substr(0, entry.find(','));
        H("<dd>" + htmlText(url));
        P("N", 2, url);
    }
    H("</dl>");
    if (c.SkipCount != 0) {
        H("<b>Skipped URL's</b><dl>");
        P("N", 0, " ");
        P("B", 0, "Skipped URL's");
        P("N", 0, " ");
        for (int i = 0; i < c.SkipCount && i < int(c.URLSkip.size()); ++i) {
            H("<dd>" + htmlText(c.URLSkip[size_t(i)]));
            P("N", 2, c.URLSkip[size_t(i)]);
        }
        H("</dl>");
    }
    H("<b>Total links checked: </b>" + num(n.Checked) + "<dl><dd><table>");
    P("N", 0, " ");
    P("N", 0, "Total links checked: " + num(n.Checked));
    P("N", 0, " ");
    const std::pair<int32_t, const char *> rows[] = {
        {n.Good, "good links"},
        {n.Skipped, "skipped links"},
        {n.Broken, "broken links"},
        {n.Cant, "links this program couldn't check"},
    };
    // A count of zero is left out of both forms.
    for (const auto &[count, words] : rows) {
        if (count != 0) {
            H("<tr><td align=right>" + num(count) + "</td><td>" + words + "</td></tr>");
            P("N", 2, num(count) + " " + words);
        }
    }
    H("</table></dl>");
    if (n.Warnings != 0) {
        H("There are " + num(n.Warnings) + " warning messages<br>");
        P("N", 0, " ");
        P("N", 0, num(n.Warnings) + " warning messages");
    }
    H("There are " + num(n.Unique) + " Unique URL's");
    P("N", 0, " ");
    P("N", 0, num(n.Unique) + " Unique URL's");
    // The "left to check" line appears only while unchecked links remain.
    if (n.Left != 0) {
        H("<br><i>There are still " + num(n.Left) + " left to check</i>");
        P("N", 0, " ");
        P("I", 0, "There are still " + num(n.Left) + " left to check");
    }
    H("<hr>");
    if (printed())
        return printBlock();
    return true;
}

// Walks the rows statement and starts a new group each time the key of the chosen sort changes.
// Each row becomes a nested list in HTML and indented lines in print. A DbError while stepping is
// reported and returns false; a failed print block returns false without a message.
bool ReportRunner::writeDetail(DetailSort sort, int32_t count, const std::string &path,
                               Statement &rows)
{
    auto H = [this](const std::string &line) {
        if (html())
            page_->line(line);
    };
    auto P = [this](const char *style, int depth, const std::string &text) {
        if (printed())
            AddPrintLine(style, int16_t(depth), text);
    };
    try {
        H("<center><b>This report contains " + num(count) + " items.</b></center><p>");
        // The item count goes to the printer as its own block before any row, and a print failure
        // there stops the report.
        if (printed()) {
            PrintBlock.clear();
            P("N", 0, " ");
            P("B", 9, "This report contains " + num(count) + " items.");
            if (!printBlock())
                return false;
        }
        // ShowDetailProgress, called once per row, counts down from these values.
        ItemsRemaining = count;
        UpdateCountdown = 0;
        bool inGroup = false;
        std::string key;
        PrintBlock.clear();
        while (rows.step()) {
            const DetailRow r = readDetailRow(rows);
            const std::string title = trimmedText(r.PageTitle);
            // The referencing page as printed: its URL with the page's title.
            const std::string printedPage = r.PageURL + (title.empty() ? "" : " (" + title + ")");
            // The group key is the page URL, the full referenced URL or the result code, according
            // to sort. Rows must arrive ordered by it, since a key that comes back after another
            // opens a second group.
            const std::string &rowKey = sort == DetailSort::Page         ? r.PageURL
                                        : sort == DetailSort::Referenced ? r.FullRefURL
                                                                         : r.ResultCode;
            // inGroup marks the first row as a group start even when its key is empty and so
            // equals the empty initial key.
            if (!inGroup || rowKey != key) {
                // A blank line separates groups but does not precede the first.
                if (inGroup) {
                    H("<p>");
                    P("N", 0, " ");
                }
                inGroup = true;
                key = rowKey;
                std::string header, printedHeader;
                if (sort == DetailSort::Page) {
                    if (!r.PageURL.empty()) {
                        header = pageWithTitle(r);
                        printedHeader = printedPage;
                    } else {
                        // An empty page URL heads its group with literal markers, written as
                        // entities in HTML.
                        header = "&gt;&gt;No page URL&lt;&lt; (" + htmlText(title) + ")";
                        printedHeader = ">>No page URL<< (" + title + ")";
                    }
                } else if (sort == DetailSort::Referenced) {
                    header = r.FullRefURL.empty() ? "&gt;&gt;&gt;No Referenced URL&lt;&lt;&lt;"
                                                  : anchor(r.FullRefURL);
                    printedHeader = r.FullRefURL.empty() ? ">>>No Referenced URL<<<" : r.FullRefURL;
                } else {
                    header = htmlText(r.ResultCode) + " <i>" + resultLabel(r.ResultType) +
                             "</i> " + htmlText(r.ResultMessage);
                    printedHeader = r.ResultCode + " " + resultLabel(r.ResultType) + " " +
                                    r.ResultMessage;
                }
                H("<b>" + header + "</b>");
                P("B", 0, printedHeader);
            }

            // Plain-text form of timesText for the printed lines, without the bold tags.
            const std::string printedTimes =
                r.RefCount > 1 ? " (" + num(r.RefCount) + " times)" : std::string();
            // depth counts the <ul> levels opened for this row, so the loop below closes the same
            // number; the print indent follows it.
            int depth = 1;
            if (sort == DetailSort::Code) {
                H("<ul><li>Reference URL: " + anchor(r.FullRefURL) + timesText(r.RefCount));
                P("N", 1, "- Reference URL: " + r.FullRefURL + printedTimes);
            } else {
                H("<ul><li>" + resultWord(r.ResultType) + htmlText(r.ResultCode) + " " +
                  htmlText(r.ResultMessage) + timesText(r.RefCount));
                P("N", 1, "- " + resultWord(r.ResultType) + r.ResultCode + " " +
                              r.ResultMessage + printedTimes);
            }
            // Referenced and Code sorts add a "Referenced from" level, while Page sort already
            // names the page in its group header.
            if (sort != DetailSort::Page) {
                depth = 2;
                if (sort == DetailSort::Referenced && r.PageURL.empty()) {
                    H("<ul><li>Referenced from:<i> &gt;&gt;No page URL&lt;&lt;(" +
                      htmlText(title) + ")</i>");
                    P("N", 2, ">>No page URL<< (" + title + ")");
                } else {
                    H("<ul><li>Referenced from:<i> " + pageWithTitle(r) + "</i>");
                    P("N", 2,
                      sort == DetailSort::Code ? "- Referenced from: " + printedPage : printedPage);
                }
            }
            if (!r.ReferenceType.empty()) {
                H("<ul><li>Reference type:<i> " + htmlText(r.ReferenceType) + "</i>");
                // The reference type opens one more <ul> and a deeper print indent; the "as
                // contained in page" line then sits beside it at the same depth.
                ++depth;
                P("N", depth, "- Reference type: " + r.ReferenceType);
            }
            if (!r.ReferenceURL.empty()) {
                H("<li>Reference as contained in page:<i> " + htmlText(r.ReferenceURL) + "</i>");
                P("N", depth, "- Reference as contained in page: " + r.ReferenceURL);
            }
            // Only Page sort shows the translated full URL here; the other sorts show it in the
            // group header or the Reference URL item.
            if (sort == DetailSort::Page && !r.FullRefURL.empty()) {
                H(std::string(r.FromBase ? "<li>Translated to Full URL (from base):<i> "
                                         : "<li>Translated to Full URL:<i> ") +
                  anchor(r.FullRefURL) + "</i>");
                P("N", depth,
                  (r.FromBase ? "- Translated to Full URL (from base): "
                              : "- Translated to Full URL: ") +
                      r.FullRefURL);
            }
            for (int i = 0; i < depth; ++i)
                H("</ul>");
            // In Code sort each row's lines are sent as a block with no blank line after them; the
            // other sorts append a blank line and then send.
            if (sort == DetailSort::Code && printed() && !printBlock())
                return false;
            ShowDetailProgress();
            if (sort != DetailSort::Code && printed()) {
                P("N", 0, " ");
                if (!printBlock())
                    return false;
            }
        }
        return true;
    } catch (const DbError &e) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred writing the page detail - filename: " + path +
                           "\r\nError: " + num(e.code()) + " " + e.what() +
                           "\r\nReport preparation aborted!",
                       BoxIcon::Critical);
        return false;
    }
}

} // namespace trawlix
