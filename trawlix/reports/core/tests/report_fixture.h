/*
 * A fixture for the report tests that builds a new test database in a temporary home, opens all
 * its tables, makes a reports folder and fills the run's settings. SetUp ends with makeRunner,
 * which wires a ReportRunner to the recording prompter, status display and print target, with the
 * clock and random step fixed. Tests then add rows through addRef, addMisc or addSmallSite, choose
 * a request with htmlRequest and run it. The uniques set is shared by every addRef call in a test,
 * so each full URL gets its result record only once.
 */
#pragma once
// A fresh test database with a few results, a report folder and a report runner with a fixed
// clock and countdown, for the report tests.

#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "trawlix/database/test_database.h"
#include "trawlix/reports/core/print_recording_surface.h"
#include "trawlix/reports/core/report_runner.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace reporttest {

using namespace trawlix;

// Keeps every activity text in the order shown, so tests can check the steps a run went through;
// onText, when set, lets a test act at the moment a given text appears.
class RecordingStatus : public ActivityDisplay {
public:
    void showActivity(const std::string &text) override
    {
        texts.push_back(text);
        if (onText)
            onText(text);
    }
    void restoreDefaultPointer() override {}
    std::vector<std::string> texts;
    std::function<void(const std::string &)> onText;
};

// Reads in binary so CRLF line ends stay as written; a file that cannot be opened reads as an
// empty string.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the text byte for byte and replaces any earlier content of the file.
inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Base: the test base, ::testing::Test or, for the window tests, wst::GuiTest.
template <typename Base> class ReportTestOn : public Base {
protected:
    // The path must be set before CreateDataBase, and an ASSERT failure returns from SetUp, so no
    // runner is made over a database that failed to open.
    void SetUp() override
    {
        db = std::make_unique<TestDatabase>(prompter, home.file("data"));
        db->DBPath = home.file("test.db");
        ASSERT_TRUE(db->CreateDataBase());
        ASSERT_TRUE(db->OpenAllTables());
        reportDir = home.file("reports");
        std::filesystem::create_directories(reportDir);
        db->Config.TestName = "Fixture Test";
        db->Config.RunStarted = "12/1/2026 10:00:00 AM";
        db->Config.RunFinished = "12/1/2026 11:05:00 AM";
        // The 1 hour and 5 minutes match the 10:00 to 11:05 span above; TestCount and SkipCount
        // match the one entry in each list.
        db->Config.Hours = 1;
        db->Config.Minutes = 5;
        db->Config.ReportDir = reportDir;
        db->Config.URLTest = {"http://site.test/,me,secret"};
        db->Config.TestCount = 1;
        db->Config.URLSkip = {"http://site.test/private/"};
        db->Config.SkipCount = 1;
        makeRunner();
    }

    void makeRunner()
    {
        // The runner keeps references to the fixture's members, so it must not outlive them; it is
        // also rebuilt over the same database and settings whenever makeRunner is called.
        runner = std::make_unique<ReportRunner>(
            ReportRunner::Outside{*db, prompter, &status, nullptr, &printTarget, "2.0 beta 4"});
        // The lambda reads clock each time it is called, so a test can change clock between runs
        // and each set gets its own prepared time.
        runner->sets().now = [this] { return clock; };
        runner->randomStep = [] { return 3; };
    }

    // A tested reference from a page to a URL with that result; the URL's record is made once.
    void addRef(const std::string &page, const std::string &title, const std::string &type,
                const std::string &ref, const std::string &full, const std::string &code,
                int16_t resultType, const std::string &message, int32_t refCount = 1,
                bool fromBase = false, bool tested = true)
    {
        // insert().second is true only the first time a full URL is seen, so a later addRef to the
        // same URL adds a reference but keeps the first result and does not insert a duplicate
        // record.
        if (uniques.insert(full).second) {
            UniqueURLEntry u;
            u.URL = full;
            u.ParsedService = "http";
            u.ParsedHost = "site.test";
            u.ResultCode = code;
            u.ResultType = resultType;
            u.ResultMessage = message;
            ASSERT_TRUE(db->InsertIntoUniqueURL(u)) << prompter.lastText();
        }
        // The leading 0 and the trailing false are fixed; the other fields come from the arguments
        // in order.
        SiteEntry e{0, page, title, type, ref, full, fromBase, refCount, tested, false};
        ASSERT_TRUE(db->InsertIntoSiteTable(e)) << prompter.lastText();
    }

    void addMisc(const std::string &page, const std::string &title, const std::string &type,
                 const std::string &ref, const std::string &code, int16_t resultType,
                 const std::string &message)
    {
        // Adds a message about a page as a whole, with no full reference URL.
        ASSERT_TRUE(db->InsertIntoMiscErr(page, title, type, ref, code, resultType, message));
    }

    // The small site most tests report on.
    void addSmallSite()
    {
        // Six references and one page message: two good, two broken, one that can't be checked,
        // one skipped and one warning.
        addRef("http://site.test/", "Home", "<A HREF", "a.html", "http://site.test/a.html",
               "200", ResultGood, "OK");
        addRef("http://site.test/", "Home", "<A HREF", "gone.html", "http://site.test/gone.html",
               "404", ResultBroken, "Not Found", 3);
        addRef("http://site.test/", "Home", "<IMG SRC", "pic.gif", "http://site.test/pic.gif",
               "200", ResultGood, "OK");
        addRef("http://site.test/a.html", "Page A", "<A HREF", "ftp://files.test/x",
               "ftp://files.test/x", "1004", ResultCant, "Can't check 'ftp:' - not supported");
        // Same full URL as the second reference, so it reuses that URL's 404 record; this one
        // comes from the base and counts one reference.
        addRef("http://site.test/a.html", "Page A", "<A HREF", "../gone.html",
               "http://site.test/gone.html", "404", ResultBroken, "Not Found", 1, true);
        addRef("http://site.test/a.html", "Page A", "<A HREF", "http://other.test/",
               "http://other.test/", "2007", ResultSkipped, "Not a home-site URL");
        addMisc("http://site.test/a.html", "Page A", "<IMG", "", "3004", ResultWarning,
                "<IMG> without ALT");
        // The counts are set by hand, not read from the rows; Checked is the seven rows above, and
        // each of Good, Broken, Cant, Skipped and Warnings is the number of rows with that result.
        db->Counts.Checked = 7;
        db->Counts.Good = 2;
        db->Counts.Broken = 2;
        db->Counts.Cant = 1;
        db->Counts.Skipped = 1;
        db->Counts.Warnings = 1;
        db->Counts.Unique = 6;
    }

    std::string path(const std::string &name) const { return reportDir + "/" + name; }
    bool exists(const std::string &name) const
    {
        // symlink_status does not follow links, so a link whose target is missing still counts as
        // existing.
        return std::filesystem::exists(std::filesystem::symlink_status(path(name)));
    }

    // A standard HTML request with no filters.
    void htmlRequest(bool together, int sort, bool multi)
    {
        // sort 0 sorts by page, 1 by problem and 2 by error code; Separate is always the opposite
        // of Together, so exactly one of the two grouping options is set.
        runner->SetStandardReportOptions({.HTMLKind = true,
                                          .SortPage = sort == 0,
                                          .SortProblem = sort == 1,
                                          .SortError = sort == 2,
                                          .Separate = !together,
                                          .Together = together,
                                          .ReportDir = reportDir,
                                          .Multi = multi});
    }

    wst::TempHome home;
    wst::RecordingPrompter prompter;
    RecordingStatus status;
    RecordingPrintTarget printTarget;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ReportRunner> runner;
    std::string reportDir;
    // Returned by the runner's now, so reports show this text as their prepared time.
    std::string clock = "12/2/2026 9:30:00 AM"; // in the form the program writes
    // Full URLs that already have a record; see addRef.
    std::set<std::string> uniques;
};

using ReportTest = ReportTestOn<::testing::Test>;

} // namespace reporttest
