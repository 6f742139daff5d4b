// A completed link test on a loopback site writes the automatic HTML report set its
// configuration asks for, and the summary page agrees with the test database.

#include "trawlix/engine/tests/engine_fixture.h"
#include "trawlix/reports/core/report_runner.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace enginetest;
using wst::FixtureReply;

namespace {

// What the program passes to the engine: the end of a completed run asks the report runner.
class RunnerReports : public RunEndReports {
public:
    // The runner is held by reference, so it must outlive this object; the fixture keeps both as
    // members and builds the runner first.
    explicit RunnerReports(ReportRunner &runner) : runner_(runner) {}
    bool DoAutoReports(const TestConfiguration &config) override
    {
        // The count lets the test check that a completed run asks for the automatic reports
        // exactly once, while the result is the runner's own.
        ++calls;
        return runner_.DoAutoReports(config);
    }
    int calls = 0;

private:
    ReportRunner &runner_;
};

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, which the
// detail-page loop reads as a page that was not written.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number in the summary page's table row with those words, or -1 when the row is missing.
long summaryNumber(const std::string &page, const std::string &pattern)
{
    // regex_search takes the first match anywhere in the page, and the pattern's first group must
    // hold the digits: "Total links checked: </b>(\\d+)<" on "...checked: </b>12<" gives 12.
    std::smatch m;
    if (!std::regex_search(page, m, std::regex(pattern)))
        return -1;
    return std::stol(m[1]);
}

class AutoReportsRunTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        runner = std::make_unique<ReportRunner>(
            ReportRunner::Outside{*db, prompter, nullptr, nullptr, nullptr, "2.0 beta 4"});
        runEnd = std::make_unique<RunnerReports>(*runner);
        // The base fixture's engine is dropped and rebuilt so that its Outside carries *runEnd,
        // which makes the end of a completed run call RunnerReports and, through it, the runner.
        engine.reset();
        engine = std::make_unique<LinkTestEngine>(
            LinkTestEngine::Outside{*db, view, prompter, controls, *runEnd, *lookup, *tcp,
                                    *passwords},
            home.file("parse.tmp"), timings);

        // "site.test" resolves to the loopback address, so every request of the run reaches the
        // fixture server.
        resolver->addHost("site.test", "127.0.0.1");
        // The home page gives the run one link of each kind the summary counts: a good page, a
        // page linked twice, a redirect, a link under /skip/, a mailto link and an image.
        const std::string page = "<html><head><title>Home</title></head><body>"
                                 "<a href=\"good.html\">g</a><a href=\"missing.html\">m</a>"
                                 "<a href=\"missing.html\">again</a>"
                                 "<a href=\"moved.html\">r</a><a href=\"skip/x.html\">s</a>"
                                 "<a href=\"mailto:x@y.test\">mail</a><img src=\"p.gif\">"
                                 "</body></html>";
        // Only these paths get replies. /missing.html has none, and the end of the test expects it
        // as a broken URL referenced twice.
        server.on("GET", "/robots.txt", FixtureReply::http(404, "Not Found"));
        server.on("HEAD", "/", html(""));
        server.on("GET", "/", html(page));
        server.on("HEAD", "/good.html", html(""));
        server.on("GET", "/good.html", html("<html><body>fine</body></html>"));
        server.on("HEAD", "/p.gif", typed("image/gif"));
        // The redirect leads to /good.html, which already has replies above.
        server.on("HEAD", "/moved.html",
                  FixtureReply::http(302, "Found").header("Location", "/good.html"));

        reportDir = home.file("reports");
        std::filesystem::create_directories(reportDir);
        // These settings ask for HTML only, sorted by page URL, each result type on its own page,
        // in numbered sets, which is why the test reads index01.htm and broke01.htm.
        TestConfiguration &c = db->Config;
        c.TestName = "Loopback Site";
        c.HTMLReport = true;
        c.PrintedReport = false;
        c.SortPage = true;
        c.SortProblem = c.SortError = false;
        c.SeparateReport = true;
        c.TogetherReport = false;
        c.ReportMulti = true;
        c.ReportDir = reportDir;
        configure({base("site.test") + "/"}, {base("site.test") + "/skip/"});
    }

    // The sum of the reference counts of the tested references whose URL has this result type,
    // and of the page-level messages of that type.
    long referencesOfType(int type)
    {
        // The first query counts tested references through the UniqueURL row of their target, and
        // the second adds the page-level messages kept in MiscErrors; each query yields the single
        // row of its sum.
        long total = 0;
        for (const char *sql :
             {"select sum([SiteTable].[RefCount]) from [UniqueURL] inner join [SiteTable] on "
              "[UniqueURL].[URLLink] = [SiteTable].[FullRefURLLink] where [SiteTable].[Tested] = "
              "TRUE and [UniqueURL].[ResultType] = ?",
              "select sum([RefCount]) from [MiscErrors] where [Tested] = TRUE and "
              "[ResultType] = ?"}) {
            Statement st(*db->TestDB(), sql);
            st.bind(1, int64_t(type));
            if (st.step())
                total += long(dbInt(st.column(0)));
        }
        return total;
    }

    std::unique_ptr<ReportRunner> runner;
    std::unique_ptr<RunnerReports> runEnd;
    std::string reportDir;
};

TEST_F(AutoReportsRunTest, CompletedRunWritesItsReportSetAndTheSummaryAgreesWithTheDatabase)
{
    // newTest runs the whole link test; if the run does not complete, the prompter's last text
    // explains why.
    ASSERT_TRUE(newTest());
    ASSERT_EQ(engine->state(), LinkTestEngine::RunState::Completed) << prompter.lastText();
    EXPECT_EQ(runEnd->calls, 1);
    EXPECT_TRUE(view.saw("Preparing Reports"));
    EXPECT_FALSE(db->DBIsOpen()) << "the reports leave the database as they found it";

    // index01.htm is the summary of the first numbered set; index.htm and the background image sit
    // beside it.
    const std::string summary = readFile(reportDir + "/index01.htm");
    ASSERT_FALSE(summary.empty());
    EXPECT_NE(summary.find("<!-- **Trawlix** - Test Title: Loopback Site -->"), std::string::npos);
    EXPECT_NE(summary.find("<!-- **Trawlix** - Info: Broken, Warnings, etc. separated, Sorted "
                           "by Page URL -->"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(reportDir + "/index.htm"));
    EXPECT_TRUE(std::filesystem::exists(reportDir + "/backgrnd.jpg"));

    // The counts are copied from the database object before its tables are opened again for the
    // queries below.
    const ProgressCounts counts = db->Counts;
    ASSERT_TRUE(db->OpenAllTables());
    auto uniqueRows = [&] {
        Statement st(*db->TestDB(), "select count(*) from [UniqueURL]");
        return st.step() ? long(dbInt(st.column(0))) : -1;
    };
    // Each pattern picks the number beside its words in a summary row. A missing row gives -1 and
    // fails the comparison.
    EXPECT_EQ(summaryNumber(summary, "Total links checked: </b>(\\d+)<"), counts.Checked);
    EXPECT_EQ(summaryNumber(summary, "There are (\\d+) Unique URL's"), uniqueRows());
    EXPECT_EQ(summaryNumber(summary, "(\\d+)</td><td>good links"), counts.Good);
    EXPECT_EQ(summaryNumber(summary, "(\\d+)</td><td>broken links"), counts.Broken);
    EXPECT_EQ(summaryNumber(summary, "(\\d+)</td><td>skipped links"), counts.Skipped);
    EXPECT_EQ(summaryNumber(summary, "(\\d+)</td><td>links this program couldn't check"),
              counts.Cant);
    EXPECT_GT(counts.Broken, 0);

    // Each detail page holds as many items as the database has references of its type.
    const struct {
        const char *page;
        int type;
    } pages[] = {{"broke01.htm", ResultBroken}, {"skip01.htm", ResultSkipped},
                 {"cant01.htm", ResultCant}, {"warn01.htm", ResultWarning}};
    // A type with no references must have no detail page. A type with references must have its
    // page, with the right item count, and the summary must link to it.
    for (const auto &p : pages) {
        const long expected = referencesOfType(p.type);
        const std::string detail = readFile(reportDir + "/" + p.page);
        if (expected == 0) {
            EXPECT_TRUE(detail.empty()) << p.page;
            continue;
        }
        EXPECT_EQ(summaryNumber(detail, "This report contains (\\d+) items"), expected) << p.page;
        EXPECT_NE(summary.find(std::string("<a href=\"") + p.page + "\">"), std::string::npos)
            << p.page;
    }
    // The two links to missing.html are one unique URL referenced twice, so the broken references
    // sum to 2.
    EXPECT_EQ(referencesOfType(ResultBroken), 2) << "missing.html is referenced twice";
    EXPECT_NE(readFile(reportDir + "/broke01.htm").find("/missing.html"), std::string::npos);
}

} // namespace
