// The report selections in SQLite's dialect: "||" joins the five URL slices (each trimmed, as
// the URL dictionary reads them), and every ORDER BY term ignores case as the text columns do.

#include "trawlix/reports/core/report_queries.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"

#include <algorithm>
#include <climits>

namespace trawlix {

namespace {

// The URL of a dictionary number held in a link column, rebuilt from its five slices.
std::string urlOf(const std::string &linkColumn)
{
    // Builds a scalar subquery that joins the five trimmed slices of the LongURL row whose
    // LongNumber equals the given column. If no such row exists, the subquery yields null rather
    // than an empty string.
    return "(select trim([LongURL].[URLPart1]) || trim([LongURL].[URLPart2]) || "
           "trim([LongURL].[URLPart3]) || trim([LongURL].[URLPart4]) || "
           "trim([LongURL].[URLPart5]) from [LongURL] where [LongURL].[LongNumber] = " +
           linkColumn + ")";
}

// The inner join keeps only references whose FullRefURLLink has a UniqueURL row. The detail and
// count selections share this FROM, so both see the same rows.
const char *const SitesFrom =
    " from [UniqueURL] inner join [SiteTable] on [UniqueURL].[URLLink] = "
    "[SiteTable].[FullRefURLLink]";
// Page-level messages stand alone, with no join, so each MiscErrors row counts once.
const char *const MiscFrom = " from [MiscErrors]";

// Produces "select " followed by the columns separated by ", ", with no comma before the first.
// For example, {"a", "b"} gives "select a, b", and an empty list leaves just "select ".
std::string join(const std::vector<std::string> &columns)
{
    std::string out = "select ";
    for (size_t i = 0; i < columns.size(); ++i)
        out += (i ? ", " : "") + columns[i];
    return out;
}

} // namespace

// The Misc and Sites selections of each form keep the same column count and order because
// onScreenSelection joins them with "union". Misc fills the columns it lacks with constants.
void BuildReportQueries(const ReportRunOptions &options, ReportQueries &q)
{
    if (options.OnScreenKind) {
        q.DetailSelectSites =
            join({urlOf("[SiteTable].[PageURLLink]") + " as [Page URL]",
                  "[SiteTable].[PageTitle] as [Page Title]",
                  "[SiteTable].[ReferenceType] as [Ref Type]",
                  "[SiteTable].[ReferenceURL] as [Ref in Page]",
                  urlOf("[SiteTable].[FullRefURLLink]") + " as [Expanded Reference]",
                  "[UniqueURL].[ResultCode] as [Result Code]",
                  "[UniqueURL].[ResultMessage] as [Message]"}) +
            SitesFrom;
        // Misc rows have no expanded reference, so the empty text keeps the fifth column aligned
        // with the Sites half.
        q.DetailSelectMisc = join({urlOf("[MiscErrors].[PageURLLink]") + " as [Page URL]",
                                   "[MiscErrors].[PageTitle] as [Page Title]",
                                   "[MiscErrors].[ReferenceType] as [Ref Type]",
                                   "[MiscErrors].[ReferenceURL] as [Ref in Page]",
                                   "'' as [Expanded Reference]",
                                   "[MiscErrors].[ResultCode] as [Result Code]",
                                   "[MiscErrors].[ResultMessage] as [Message]"}) +
                             MiscFrom;
    } else {
        // Column order here is the one readDetailRow reads, by index 0 to 10. The aliases PageURL
        // and FullRefURL, together with ResultCode, are the names BuildOrderByClause sorts by.
        q.DetailSelectSites =
            join({urlOf("[SiteTable].[PageURLLink]") + " as [PageURL]", "[SiteTable].[PageTitle]",
                  "[SiteTable].[ReferenceType]", "[SiteTable].[ReferenceURL]",
                  urlOf("[SiteTable].[FullRefURLLink]") + " as [FullRefURL]",
                  "[SiteTable].[RefCount]", "[SiteTable].[FromBase]", "[SiteTable].[Tested]",
                  "[UniqueURL].[ResultCode]", "[UniqueURL].[ResultType]",
                  "[UniqueURL].[ResultMessage]"}) +
            SitesFrom;
        // The '' and FALSE constants stand in for the reference URL and FromBase columns, which
        // MiscErrors lacks.
        q.DetailSelectMisc =
            join({urlOf("[MiscErrors].[PageURLLink]") + " as [PageURL]",
                  "[MiscErrors].[PageTitle]", "[MiscErrors].[ReferenceType]",
                  "[MiscErrors].[ReferenceURL]", "'' as FullRefURL", "[MiscErrors].[RefCount]",
                  "FALSE as FromBase", "[MiscErrors].[Tested]", "[MiscErrors].[ResultCode]",
                  "[MiscErrors].[ResultType]", "[MiscErrors].[ResultMessage]"}) +
            MiscFrom;
    }
    // Both count selections reuse the detail FROM texts, so one WHERE clause filters counts and
    // details alike. A sum over no rows gives null, which countItems reads as 0.
    q.CountSelectSites = std::string("select sum([RefCount]) as MyCount") + SitesFrom;
    q.CountSelectMisc = std::string("select sum([RefCount]) as MyCount") + MiscFrom;
}

// Each later term only breaks ties among the earlier ones. When neither SortPage nor SortProblem
// is set, rows are grouped by result code first.
void BuildOrderByClause(const ReportRunOptions &options, ReportQueries &q)
{
    if (options.SortPage)
        q.ReportOrderBy = " order by PageURL collate nocase, FullRefURL collate nocase";
    else if (options.SortProblem)
        q.ReportOrderBy = " order by FullRefURL collate nocase, PageURL collate nocase";
    else
        q.ReportOrderBy = " order by ResultCode collate nocase, FullRefURL collate nocase, "
                          "PageURL collate nocase";
}

// Each chosen scheme, Warn and Skipped puts its codes into a "not in" list as bound text. For
// example, FTP plus Warn gives " where  ResultCode not in (?,?,?) and Tested = TRUE" with params "
// 1004", " 3004", " 3008".
void BuildStandardWhereClause(const ReportRunOptions &o, ReportQueries &q)
{
    std::string text;
    std::vector<DbValue> params;
    // The first call opens the list, and then text ends in '(' so no comma is added. Every later
    // call finds a '?' at the end and prefixes a comma.
    auto add = [&](const char *code) {
        if (text.empty())
            text = " ResultCode not in (";
        text += text.back() == '(' ? "?" : ",?";
        params.emplace_back(std::string(code));
    };
    // The fixed order of this table fixes the order of the placeholders and their bound values.
    const std::pair<bool, const char *> schemes[] = {
        {o.FTP, " 1004"},    {o.File, " 1011"},    {o.Gopher, " 1005"},
        {o.Mail, " 1006"},   {o.News, " 1007"},    {o.NNTP, " 1008"},
        {o.Prospero, " 1012"}, {o.Telnet, " 1009"}, {o.WAIS, " 1010"},
    };
    for (const auto &[set, code] : schemes)
        if (set)
            add(code);
    if (o.Warn) {
        add(" 3004");
        add(" 3008");
    }
    if (o.Skipped) {
        add(" 2005");
        add(" 2006");
        add(" 2007");
    }
    // With nothing chosen, the text is " where Tested = TRUE". Otherwise the list is closed and
    // joined to the Tested test with "and", so callers can always append " and ...".
    q.ReportWhere.text = text.empty() ? " where " : " where " + text + ") and ";
    q.ReportWhere.text += "Tested = TRUE";
    q.ReportWhere.params = std::move(params);
}

// Only selected entries enter the "in" list. With none selected, the list has no placeholders: "
// where  ResultCode in () and Tested = TRUE".
void BuildCustomWhereClause(ReportRunOptions &options, const CustomCodeTable &codes,
                            ReportQueries &q)
{
    // Reset first, so a good code chosen in an earlier custom run does not linger.
    options.CustomHasGood = false;
    std::string text = " ResultCode in (";
    std::vector<DbValue> params;
    for (const auto &entry : codes) {
        if (!entry.Selected)
            continue;
        if (entry.ResultType == ResultGood)
            options.CustomHasGood = true;
        text += params.empty() ? "?" : ", ?";
        params.emplace_back(entry.Code);
    }
    q.ReportWhere.text = " where " + text + ") and Tested = TRUE";
    q.ReportWhere.params = std::move(params);
}

// Appends to a clause that already begins with " where ". The type is written as a number, not
// bound, so params stay the same. For example, type 4 adds " and ResultType = 4".
SqlClause whereOfType(const SqlClause &where, int resultType)
{
    return {where.text + " and ResultType = " + std::to_string(resultType), where.params};
}

// Type 2 is left out by a literal, and the params pass through unchanged.
SqlClause whereNotGood(const SqlClause &where)
{
    return {where.text + " and ResultType <> 2", where.params};
}

// The WHERE text appears once in each half of the union, so its values are appended a second time.
// Three values become six, bound in the order Misc then Sites.
SqlClause onScreenSelection(const ReportQueries &q, const SqlClause &where)
{
    SqlClause out{q.DetailSelectMisc + where.text + " union " + q.DetailSelectSites + where.text,
                  where.params};
    out.params.insert(out.params.end(), where.params.begin(), where.params.end());
    return out;
}

// The ORDER BY follows the second half, so it orders the whole union.
SqlClause detailSelection(const ReportQueries &q, const SqlClause &where)
{
    SqlClause out = onScreenSelection(q, where);
    out.text += q.ReportOrderBy;
    return out;
}

// Runs the Sites and Misc counts with the same WHERE, binding values from index 1, and adds the
// two sums in 64 bits.
int32_t countItems(SqlDatabase &db, const ReportQueries &q, const SqlClause &where)
{
    int64_t total = 0;
    for (const std::string *select : {&q.CountSelectSites, &q.CountSelectMisc}) {
        Statement st(db, *select + where.text);
        for (size_t i = 0; i < where.params.size(); ++i)
            st.bind(int(i) + 1, where.params[i]);
        if (st.step())
            total += dbInt(st.column(0)); // a sum over no rows is null: 0
    }
    // Clamped so that a huge total still fits. For example, 3,000,000,000 becomes 2147483647.
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

bool CountReportItems(TestDatabase &tdb, Prompter &prompter, bool dbWasOpen,
                      const ReportQueries &q, const SqlClause &where, int32_t &count)
{
    // Zeroed first, so a failure leaves 0 in count.
    count = 0;
    try {
        // A null handle means the database is not open. It is reported through the same box as any
        // other DbError.
        SqlDatabase *db = tdb.TestDB();
        if (!db)
            throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
        count = countItems(*db, q, where);
        return true;
    } catch (const DbError &e) {
        prompter.tell(ProgramTitle,
                      "An error has occurred preparing the reports.\r\nError: " +
                          std::to_string(e.code()) + " " + e.what() +
                          "\r\nReport preparation aborted!!",
                      BoxIcon::Critical);
        if (!dbWasOpen)
            tdb.CloseDataBase();
        return false;
    }
}

// Reads the page-file form by index, so column order must match the page-file selections built
// above. The seven-column on-screen form does not fit here.
DetailRow readDetailRow(const Statement &st)
{
    DetailRow r;
    r.PageURL = dbText(st.column(0));
    r.PageTitle = titleText(st.column(1));
    r.ReferenceType = dbText(st.column(2));
    r.ReferenceURL = dbText(st.column(3));
    r.FullRefURL = dbText(st.column(4));
    r.RefCount = dbInt32(st.column(5));
    r.FromBase = dbBool(st.column(6));
    r.Tested = dbBool(st.column(7));
    r.ResultCode = dbText(st.column(8));
    r.ResultType = dbInt16(st.column(9));
    r.ResultMessage = dbText(st.column(10));
    return r;
}

} // namespace trawlix
