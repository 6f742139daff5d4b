// The WHERE and ORDER BY texts of a request, and what the selections and counts read from a
// small fixture database.

#include "report_fixture.h"

#include "trawlix/reports/core/report_queries.h"

namespace reporttest {
namespace {

// Turns the bound values into text with dbText so they can be compared with plain expected
// strings.
std::vector<std::string> texts(const std::vector<DbValue> &params)
{
    std::vector<std::string> out;
    for (const auto &p : params)
        out.push_back(dbText(p));
    return out;
}

// Each filter flag adds its codes as bound values, one placeholder each, and the codes keep their
// leading spaces as stored; with no flag only the Tested condition is left.
TEST(ReportWhere, StandardFiltersGiveOnePlaceholderPerSuppressedCode)
{
    struct Case {
        const char *name;
        std::function<void(ReportRunOptions &)> set;
        std::string text;
        std::vector<std::string> values;
    };
    const std::string noneText = " where Tested = TRUE";
    const Case cases[] = {
        {"none", [](ReportRunOptions &) {}, noneText, {}},
        {"ftp", [](ReportRunOptions &o) { o.FTP = true; },
         " where  ResultCode not in (?) and Tested = TRUE", {" 1004"}},
        {"skipped only", [](ReportRunOptions &o) { o.Skipped = true; },
         " where  ResultCode not in (?,?,?) and Tested = TRUE", {" 2005", " 2006", " 2007"}},
        {"warn adds both", [](ReportRunOptions &o) { o.Warn = true; },
         " where  ResultCode not in (?,?) and Tested = TRUE", {" 3004", " 3008"}},
        {"all in fixed order",
         [](ReportRunOptions &o) {
             // The flags are set here in a different order from the expected list, so the order of
             // the bound codes comes from the builder, not from the order the flags are set.
             o.WAIS = o.Telnet = o.Prospero = o.NNTP = o.News = o.Mail = o.Gopher = o.File =
                 o.FTP = o.Warn = o.Skipped = true;
         },
         " where  ResultCode not in (?,?,?,?,?,?,?,?,?,?,?,?,?,?) and Tested = TRUE",
         {" 1004", " 1011", " 1005", " 1006", " 1007", " 1008", " 1012", " 1009", " 1010",
          " 3004", " 3008", " 2005", " 2006", " 2007"}},
        {"gopher and telnet", [](ReportRunOptions &o) { o.Telnet = o.Gopher = true; },
         " where  ResultCode not in (?,?) and Tested = TRUE", {" 1005", " 1009"}},
    };
    for (const Case &c : cases) {
        ReportRunOptions o;
        c.set(o);
        ReportQueries q;
        BuildStandardWhereClause(o, q);
        EXPECT_EQ(q.ReportWhere.text, c.text) << c.name;
        EXPECT_EQ(texts(q.ReportWhere.params), c.values) << c.name;
    }
}

// Only entries whose first field is true are bound, and they are separated by ", ", unlike the
// standard filter's ","; the quoted code is bound as a value, so the text holds only placeholders.
TEST(ReportWhere, CustomListBindsTheChosenCodesAndNotesAGoodOne)
{
    struct Case {
        std::vector<CustomCodeEntry> codes;
        std::string text;
        std::vector<std::string> values;
        bool hasGood;
    };
    const Case cases[] = {
        {{{true, "  404", ResultBroken, "Not Found"}, {false, "  200", ResultGood, "OK"}},
         " where  ResultCode in (?) and Tested = TRUE", {"  404"}, false},
        {{{true, "  404", ResultBroken, "x"}, {true, "  200", ResultGood, "OK"},
          {true, "\" or 1=1 --", ResultBroken, "a quote in a code stays a value"}},
         " where  ResultCode in (?, ?, ?) and Tested = TRUE",
         {"  404", "  200", "\" or 1=1 --"}, true},
    };
    for (const Case &c : cases) {
        ReportRunOptions o;
        // Starting from the opposite of the expected value proves the builder sets CustomHasGood
        // in both directions instead of leaving it unchanged.
        o.CustomHasGood = !c.hasGood;
        ReportQueries q;
        BuildCustomWhereClause(o, c.codes, q);
        EXPECT_EQ(q.ReportWhere.text, c.text);
        EXPECT_EQ(texts(q.ReportWhere.params), c.values);
        EXPECT_EQ(o.CustomHasGood, c.hasGood);
    }
}

// When both flags are set, sorting by page wins; with neither set, the result code comes first.
TEST(ReportOrderBy, FollowsTheSortFlagsAndIgnoresCase)
{
    struct Case {
        bool page, problem;
        std::string text;
    };
    const Case cases[] = {
        {true, true, " order by PageURL collate nocase, FullRefURL collate nocase"},
        {false, true, " order by FullRefURL collate nocase, PageURL collate nocase"},
        {false, false,
         " order by ResultCode collate nocase, FullRefURL collate nocase, PageURL collate nocase"},
    };
    for (const Case &c : cases) {
        ReportRunOptions o;
        o.SortPage = c.page;
        o.SortProblem = c.problem;
        ReportQueries q;
        BuildOrderByClause(o, q);
        EXPECT_EQ(q.ReportOrderBy, c.text);
    }
}

// The helpers return a new clause: the base keeps its text, and its one bound value is carried
// into the copy.
TEST(ReportWhere, TypeConditionsAppendToACopy)
{
    SqlClause base{" where Tested = TRUE", {std::string(" 1004")}};
    EXPECT_EQ(whereOfType(base, 4).text, " where Tested = TRUE and ResultType = 4");
    EXPECT_EQ(whereNotGood(base).text, " where Tested = TRUE and ResultType <> 2");
    EXPECT_EQ(whereOfType(base, 4).params.size(), 1u);
    EXPECT_EQ(base.text, " where Tested = TRUE");
}

// Runs the built queries against the fixture database, so these tests check the rows actually
// returned and not just the SQL text.
class ReportSelectionTest : public ReportTest {
protected:
    // The (PageURL, FullRefURL, ResultCode) of the detail rows in order.
    std::vector<std::string> detailRows(ReportRunOptions o, const SqlClause &where)
    {
        ReportQueries q;
        BuildReportQueries(o, q);
        BuildOrderByClause(o, q);
        SqlClause s = detailSelection(q, where);
        Statement st(*db->TestDB(), s.text);
        // Statement parameters are numbered from 1, so the i-th value is bound at i + 1.
        for (size_t i = 0; i < s.params.size(); ++i)
            st.bind(int(i) + 1, s.params[i]);
        std::vector<std::string> out;
        while (st.step()) {
            DetailRow r = readDetailRow(st);
            out.push_back(r.PageURL + " | " + r.FullRefURL + " | " + r.ResultCode);
        }
        return out;
    }

    // Builds the count queries and sums them under the given WHERE clause.
    int32_t count(const ReportRunOptions &o, const SqlClause &where)
    {
        ReportQueries q;
        BuildReportQueries(o, q);
        return countItems(*db->TestDB(), q, where);
    }
};

// Whole set: 9. Not good leaves out a.html and pic.gif, 9 - 2 = 7. Broken is 3 + 1 = 4.
TEST_F(ReportSelectionTest, CountsAddUpReferenceCountsOfTheSelectedRows)
{
    addSmallSite();
    addRef("http://site.test/b.html", "B", "<A HREF", "c.html", "http://site.test/c.html", "404",
           ResultBroken, "Not Found", 5, false, /*tested*/ false);
    ReportRunOptions o;
    ReportQueries q;
    BuildStandardWhereClause(o, q);
    // 1 + 3 + 1 + 1 + 1 + 1 references and one page message; the untested row never counts.
    EXPECT_EQ(count(o, q.ReportWhere), 9);
    EXPECT_EQ(count(o, whereNotGood(q.ReportWhere)), 7);
    EXPECT_EQ(count(o, whereOfType(q.ReportWhere, ResultBroken)), 4);
    EXPECT_EQ(count(o, whereOfType(q.ReportWhere, ResultWarning)), 1);

    // Filtering codes 1004, 3004 and 2007 removes one item each, so 9 - 3 = 6; the ftp row was the
    // only one that can't be checked, so that count is 0.
    o.FTP = o.Warn = o.Skipped = true;
    BuildStandardWhereClause(o, q);
    EXPECT_EQ(count(o, q.ReportWhere), 6);
    EXPECT_EQ(count(o, whereOfType(q.ReportWhere, ResultCant)), 0); // a sum over nothing is 0

    // The custom list replaces the standard filter: the broken references 3 + 1 and the warning 1
    // give 5.
    CustomCodeTable codes{{true, "  404", ResultBroken, ""}, {true, " 3004", ResultWarning, ""}};
    BuildCustomWhereClause(o, codes, q);
    EXPECT_EQ(count(o, q.ReportWhere), 5);
}

TEST_F(ReportSelectionTest, DetailRowsCarryTheirURLsAndSortIgnoringCase)
{
    // Page and reference URLs differ in case so the sort shows whether case is ignored; in byte
    // order "B.html" would come before "a.html".
    addRef("http://site.test/B.html", "B", "<A HREF", "x", "http://site.test/x", "200",
           ResultGood, "OK");
    addRef("http://site.test/a.html", "A", "<A HREF", "y", "http://site.test/Y", "404",
           ResultBroken, "Not Found");
    addRef("http://site.test/a.html", "A", "<A HREF", "z", "http://site.test/z", "15061",
           ResultCant, "refused");
    addRef("http://site.test/c.html", "C", "<A HREF", "w", "http://site.test/w", "1004",
           ResultCant, "ftp");
    addMisc("http://site.test/c.html", "C", "<IMG", "", "3004", ResultWarning, "no ALT");
    ReportRunOptions o;
    ReportQueries q;
    BuildStandardWhereClause(o, q);

    o.SortPage = true;
    // Within c.html the page message, whose full URL is empty, sorts before the reference to w.
    EXPECT_EQ(detailRows(o, q.ReportWhere),
              (std::vector<std::string>{
                  "http://site.test/a.html | http://site.test/Y |   404",
                  "http://site.test/a.html | http://site.test/z | 15061",
                  "http://site.test/B.html | http://site.test/x |   200",
                  "http://site.test/c.html |  |  3004",
                  "http://site.test/c.html | http://site.test/w |  1004",
              }));
    o.SortPage = false;
    o.SortProblem = true; // page-level messages (no full URL) come first
    EXPECT_EQ(detailRows(o, q.ReportWhere).front(), "http://site.test/c.html |  |  3004");
    o.SortProblem = false; // by code: "  200" < "  404" < " 1004" < " 3004" < "15061"
    std::vector<std::string> byCode = detailRows(o, q.ReportWhere);
    ASSERT_EQ(byCode.size(), 5u);
    EXPECT_EQ(byCode[0], "http://site.test/B.html | http://site.test/x |   200");
    EXPECT_EQ(byCode[4], "http://site.test/a.html | http://site.test/z | 15061");
}

// The reports take each title in UTF-8 (their pages are UTF-8), whether the test file holds it
// once in UTF-8 or, as older files do, as the page's bytes one character each.
TEST_F(ReportSelectionTest, DetailRowsCarryTitlesInUtf8)
{
    // This title is already stored as UTF-8 and must come back unchanged.
    addRef("http://site.test/a.html", "Caf\xC3\xA9 \xE2\x80\x94 A", "<A HREF", "x",
           "http://site.test/x", "200", ResultGood, "OK");
    addRef("http://site.test/b.html", "B", "<A HREF", "y", "http://site.test/y", "200",
           ResultGood, "OK");
    addRef("http://site.test/c.html", "C", "<A HREF", "z", "http://site.test/z", "200",
           ResultGood, "OK");
    // This page title is a single Latin-1 byte, not UTF-8; the expected result below has it as the
    // two-byte UTF-8 form.
    addMisc("http://site.test/d.html", "caf\xE9", "<IMG", "", "3004", ResultWarning, "no ALT");
    // Older files: the bytes of a UTF-8 page and of a Latin-1 page.
    db->TestDB()->execute("update SiteTable set PageTitle = ? where ReferenceURL = 'y'",
                          {std::string("\xE2\x80\x99" "B")});
    db->TestDB()->execute("update SiteTable set PageTitle = ? where ReferenceURL = 'z'",
                          {std::string("\x92" "C\xE9")});
    ReportRunOptions o;
    ReportQueries q;
    BuildStandardWhereClause(o, q);
    // BuildOrderByClause reads SortPage when it is called, so the flag must be set before the
    // call; sorting by page fixes the order a, b, c, d of the expected titles.
    BuildReportQueries(o, q);
    o.SortPage = true;
    BuildOrderByClause(o, q);
    SqlClause select = detailSelection(q, q.ReportWhere);
    Statement st(*db->TestDB(), select.text);
    for (size_t i = 0; i < select.params.size(); ++i)
        st.bind(int(i) + 1, select.params[i]);
    std::vector<std::string> titles;
    while (st.step())
        titles.push_back(readDetailRow(st).PageTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"Caf\xC3\xA9 \xE2\x80\x94 A", "\xE2\x80\x99" "B",
                                                "\xE2\x80\x99" "C\xC3\xA9", "caf\xC3\xA9"}));
}

TEST_F(ReportSelectionTest, LongURLsComeBackWholeFromTheirSlices)
{
    // A 600-character page URL and a full URL with spaces in it must come back byte for byte
    // through detailSelection and readDetailRow.
    std::string page = "http://site.test/" + std::string(600, 'p') + ".html";
    std::string full = "http://site.test/ " + std::string(400, 'f') + " x";
    addRef(page, "Long", "<A HREF", "f", full, "404", ResultBroken, "Not Found");
    ReportRunOptions o;
    ReportQueries q;
    BuildStandardWhereClause(o, q);
    o.SortPage = true;
    EXPECT_EQ(detailRows(o, q.ReportWhere),
              std::vector<std::string>{page + " | " + full + " |   404"});
}

TEST_F(ReportSelectionTest, CountFailureShowsTheReportBoxAndClosesADatabaseItOpened)
{
    ReportRunOptions o;
    ReportQueries q;
    BuildReportQueries(o, q);
    // Joining a table that does not exist makes the count statement fail to prepare.
    q.CountSelectSites += " join [NoSuchTable]"; // any error of the count
    // Starts at -1 so a failed count is not mistaken for a count of 0.
    int32_t n = -1;
    EXPECT_FALSE(CountReportItems(*db, prompter, false, q, {" where Tested = TRUE", {}}, n));
    EXPECT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText().rfind("An error has occurred preparing the reports.\r\nError: ", 0), 0u);
    EXPECT_NE(prompter.lastText().find("\r\nReport preparation aborted!!"), std::string::npos);
    // The count failure shows one box with the preparation error text and leaves the database
    // closed.
    EXPECT_FALSE(db->DBIsOpen());
}

} // namespace
} // namespace reporttest
