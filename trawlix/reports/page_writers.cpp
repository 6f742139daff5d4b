// The report page writers: the heading block with its marker comments, the summary body and the
// three detail writers, which walk the rows of a detail selection grouped by page URL, by
// referenced URL or by result code. Every outside text is escaped; link targets are escaped in
// the attribute, so each link still leads where the URL does.

#include "trawlix/reports/report_runner.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/page_text.h"

namespace trawlix {

namespace {

std::string num(int64_t n) { return std::to_string(n); }

std::string anchor(const std::string &url)
{
    // The same escaped URL serves as both the link target and the visible text, so the link shows
    // exactly where it leads.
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

// Gives the bracketed label used in result-code group headers; unlike resultWord, it is an empty
// string for any unlisted type.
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

// The count is shown only when a reference repeats; a count of 3 gives " (<b>3 times</b>)", while
// 1 or less gives nothing.
std::string timesText(int32_t refCount)
{
    return refCount > 1 ? " (<b>" + num(refCount) + " times</b>)" : std::string();
}

// The referencing page of an entry: its link with the page's title, or the no-page text.
std::string pageWithTitle(const DetailRow &r)
{
    // A title that is empty after trimming adds no brackets, so the link stands alone.
    std::string title = trimmedText(r.PageTitle);
    std::string text = anchor(r.PageURL);
    if (!title.empty())
        text += " (" + htmlText(title) + ")";
    return text;
}

} // namespace

// Opens the page file into page_ and writes the head, marker comments and title block; the other
// writers use *page_ and rely on this having returned true first.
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
        // On a failed open, page_ is cleared so no later writer can reach a file that never
        // opened.
        page_.reset();
        return false;
    }
    PageFile &p = *page_;
    p.line(std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\"><title>") +
           ProgramTitle + "/" + htmlText(c.TestName) + " - " + htmlText(pageTitle) + "</title>");
    // Marker comments pass through markerValue rather than htmlText, because they sit inside HTML
    // comments and not in page text.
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

// Writes the summary into the page opened by WriteReportPageHeading; it has no failure path of its
// own and always returns true.
bool ReportRunner::WriteSummaryBody()
{
    const TestConfiguration &c = db_.Config;
    const ProgressCounts &n = db_.Counts;
    PageFile &p = *page_;
    p.line("<center><b>Test started:</b> " + htmlText(c.RunStarted) + "<br>");
    if (!c.RunFinished.empty()) {
        p.line("<b>Test finished:</b> " + htmlText(c.RunFinished) + "<br>");
        // The label is left open so the hours and minutes lines that follow complete it.
        p.line("<b>Elapsed time:</b> ");
    } else {
        p.line("<b>**Test not yet completed**</b><br>");
        p.line("<b>Elapsed time so far:</b> ");
    }
    // Zero hours are left out, so 0 hours and 5 minutes prints only "5 minutes".
    if (c.Hours != 0)
        p.line(num(c.Hours) + " hours, ");
    p.line(num(c.Minutes) + " minutes<br>");
    if (c.HomeSite)
        p.line("<i>Testing only home site</i>");
    p.line("</center>");
    p.line("<b>Starting URL's</b><dl>");
    // Bounded by both the stored count and the list size, so a count larger than the list cannot
    // index past its end.
    for (int i = 0; i < c.TestCount && i < int(c.URLTest.size()); ++i) {
        // The site ID and password after the first comma are never shown.
        const std::string &entry = c.URLTest[size_t(i)];
        // With no comma, find returns npos and substr keeps the whole entry.
        p.line("<dd>" + htmlText(entry.substr(0, entry.find(','))));
    }
    p.line("</dl>");
    if (c.SkipCount != 0) {
        p.line("<b>Skipped URL's</b><dl>");
        for (int i = 0; i < c.SkipCount && i < int(c.URLSkip.size()); ++i)
            p.line("<dd>" + htmlText(c.URLSkip[size_t(i)]));
        p.line("</dl>");
    }
    p.line("<b>Total links checked: </b>" + num(n.Checked) + "<dl><dd><table>");
    // Each count is paired with its wording, and a row whose count is zero is left out of the
    // table.
    const std::pair<int32_t, const char *> rows[] = {
        {n.Good, "good links"},
        {n.Skipped, "skipped links"},
        {n.Broken, "broken links"},
        {n.Cant, "links this program couldn't check"},
    };
    for (const auto &[count, words] : rows)
        if (count != 0)
            p.line("<tr><td align=right>" + num(count) + "</td><td>" + words + "</td></tr>");
    p.line("</table></dl>");
    if (n.Warnings != 0)
        p.line("There are " + num(n.Warnings) + " warning messages<br>");
    p.line("There are " + num(n.Unique) + " Unique URL's");
    if (n.Left != 0)
        p.line("<br><i>There are still " + num(n.Left) + " left to check</i>");
    p.line("<hr>");
    return true;
}

// Rows arrive already ordered by the grouping key, and a header is written each time the key
// changes, so unordered rows would split one group into several.
bool ReportRunner::writeDetail(DetailSort sort, int32_t count, const std::string &path,
                               Statement &rows)
{
    PageFile &p = *page_;
    try {
        p.line("<center><b>This report contains " + num(count) + " items.</b></center><p>");
        // These counters feed ShowDetailProgress, which runs once for each row written.
        ItemsRemaining = count;
        UpdateCountdown = 0;
        bool inGroup = false;
        std::string key;
        while (rows.step()) {
            const DetailRow r = readDetailRow(rows);
            // Page sort groups by page URL, Referenced sort by full referenced URL, and any other
            // sort by result code.
            const std::string &rowKey = sort == DetailSort::Page         ? r.PageURL
                                        : sort == DetailSort::Referenced ? r.FullRefURL
                                                                         : r.ResultCode;
            // The first row always opens a group; each later group is set off from the one before
            // by a paragraph break.
            if (!inGroup || rowKey != key) {
                if (inGroup)
                    p.line("<p>");
                inGroup = true;
                // The key is copied because rowKey refers into r, which is rebuilt on every pass.
                key = rowKey;
                std::string header;
                if (sort == DetailSort::Page) {
                    if (!r.PageURL.empty()) {
                        header = pageWithTitle(r);
                    } else {
                        header = "&gt;&gt;No page URL&lt;&lt; (" +
                                 htmlText(trimmedText(r.PageTitle)) + ")";
                    }
                } else if (sort == DetailSort::Referenced) {
                    // A referenced-URL group with no URL gets a placeholder header instead of an
                    // empty link.
                    header = r.FullRefURL.empty() ? "&gt;&gt;&gt;No Referenced URL&lt;&lt;&lt;"
                                                  : anchor(r.FullRefURL);
                } else {
                    header = htmlText(r.ResultCode) + " <i>" + resultLabel(r.ResultType) +
                             "</i> " + htmlText(r.ResultMessage);
                }
                p.line("<b>" + header + "</b>");
            }

            // depth counts the nested lists opened for this entry so the same number can be closed
            // at the end; for example, Referenced sort with a reference type opens three and
            // closes three.
            int depth = 1;
            if (sort == DetailSort::Code) {
                p.line("<ul><li>Reference URL: " + anchor(r.FullRefURL) +
                       timesText(r.RefCount));
            } else {
                p.line("<ul><li>" + resultWord(r.ResultType) + htmlText(r.ResultCode) + " " +
                       htmlText(r.ResultMessage) + timesText(r.RefCount));
            }
            // Page sort leaves out the "Referenced from" line because its group header already
            // names the page.
            if (sort != DetailSort::Page) {
                std::string from;
                if (sort == DetailSort::Referenced && r.PageURL.empty())
                    from = "&gt;&gt;No page URL&lt;&lt;(" + htmlText(trimmedText(r.PageTitle)) +
                           ")";
                else
                    from = pageWithTitle(r);
                p.line("<ul><li>Referenced from:<i> " + from + "</i>");
                depth = 2;
            }
            if (!r.ReferenceType.empty()) {
                p.line("<ul><li>Reference type:<i> " + htmlText(r.ReferenceType) + "</i>");
                ++depth;
            }
            // This item joins the innermost list already open and adds no depth.
            if (!r.ReferenceURL.empty())
                p.line("<li>Reference as contained in page:<i> " + htmlText(r.ReferenceURL) +
                       "</i>");
            // Only Page sort shows the full URL here, since in the other sorts it already appears
            // in a header or a reference line.
            if (sort == DetailSort::Page && !r.FullRefURL.empty()) {
                p.line(std::string(r.FromBase ? "<li>Translated to Full URL (from base):<i> "
                                              : "<li>Translated to Full URL:<i> ") +
                       anchor(r.FullRefURL) + "</i>");
            }
            for (int i = 0; i < depth; ++i)
                p.line("</ul>");
            ShowDetailProgress();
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
