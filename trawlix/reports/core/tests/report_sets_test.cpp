// Report sets on disk: numbering and the index over several productions, the existing-files
// question, markers read back, deleting sets, and the checks and clean-ups of the folder.

#include "report_fixture.h"

#include "suite/process_setup.h"
#include "testing/page_links.h"
#include "testing/small_disk.h"
#include "trawlix/platform/date_text.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace reporttest {
namespace {

namespace fs = std::filesystem;

class ReportSetTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        addSmallSite();
    }
    void produce(bool multi = true, bool together = true)
    {
        htmlRequest(together, 0, multi);
        runner->DoSelectedReports();
    }
    std::string text(const std::string &name) { return readFile(path(name)); }
    bool has(const std::string &name, const std::string &part)
    {
        return text(name).find(part) != std::string::npos;
    }
};

TEST_F(ReportSetTest, SetsAreNumberedAndTheIndexFollowsThem)
{
    clock = "first run";
    produce();
    // The first set in an empty folder is written in single mode: a forwarding index, no link.
    EXPECT_TRUE(exists("index01.htm"));
    EXPECT_TRUE(exists("backgrnd.jpg"));
    EXPECT_TRUE(has("index.htm", "<meta http-equiv=\"REFRESH\" content=\"0;URL=index01.htm\">"));
    EXPECT_FALSE(has("index01.htm", "[Index]"));

    clock = "second run";
    db->Config.TestName = "Second";
    produce();
    EXPECT_TRUE(exists("index02.htm"));
    EXPECT_TRUE(exists("all02.htm"));
    const std::string linked =
        "<!-- **Trawlix** - Navigation Marker --><a href=\"index.htm\">[Index]</a> [Summary]";
    EXPECT_TRUE(has("index02.htm", linked));
    EXPECT_TRUE(has("index01.htm", linked)) << "the first set gains the link";
    EXPECT_FALSE(has("index.htm", "REFRESH"));
    EXPECT_TRUE(has("index.htm",
                    "<tr><td align=middle>first run</td><td align=middle> <a href=\"index01.htm\">"
                    "Fixture Test</a></td><td>All URL's Together, Sorted by Page URL</td></tr>"));
    EXPECT_TRUE(has("index.htm", "<a href=\"index02.htm\">Second</a>"));

    // Adding the link again changes nothing.
    std::string first = text("index01.htm");
    ASSERT_TRUE(runner->sets().AddIndexLinkToFirstSet(reportDir));
    EXPECT_EQ(text("index01.htm"), first);

    // A gap is filled first; then numbering goes on past 9 and 99.
    fs::remove(path("index02.htm"));
    writeFile(path("index03.htm"), "x");
    produce();
    EXPECT_TRUE(exists("index02.htm"));
    for (int n = 4; n <= 99; ++n)
        writeFile(path("index" + setNumberText(n) + ".htm"), "");
    produce();
    EXPECT_TRUE(exists("index100.htm"));
    EXPECT_EQ(setNumberText(10), "10");
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
}

TEST_F(ReportSetTest, MarkersAreReadBackAndMissingOnesStayEmpty)
{
    clock = "when";
    produce();
    writeFile(path("index07.htm"), "<html>\r\n<!-- **Trawlix** - Info: only info -->\r\n");
    ReportSets &sets = runner->sets();
    sets.ListReportSets(reportDir);
    ASSERT_TRUE(sets.ReadReportSetMarkers(reportDir));
    ASSERT_EQ(sets.list.size(), 2u);
    EXPECT_EQ(sets.list[0].SummaryFileName, "index01.htm");
    EXPECT_EQ(sets.list[0].TestTitle, "Fixture Test");
    EXPECT_EQ(sets.list[0].Prepared, "when");
    EXPECT_EQ(sets.list[0].Info, "All URL's Together, Sorted by Page URL");
    EXPECT_EQ(sets.list[1].TestTitle, "");
    EXPECT_EQ(sets.list[1].Info, "only info");
}

TEST_F(ReportSetTest, DeletingSetsRemovesTheirPagesAndRebuildsTheIndex)
{
    produce(true, false);
    db->Config.TestName = "Two";
    produce(true, false);
    db->Config.TestName = "Three";
    produce(true, false);
    writeFile(path("keep.htm"), "mine");
    ReportSets &sets = runner->sets();
    sets.ListReportSets(reportDir);
    ASSERT_EQ(sets.list.size(), 3u);
    ASSERT_TRUE(sets.DeleteReportSets(reportDir, 1, 1));
    for (const char *name : {"index02.htm", "skip02.htm", "broke02.htm", "warn02.htm"})
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(exists("index03.htm"));
    EXPECT_TRUE(exists("keep.htm"));
    ASSERT_EQ(sets.list.size(), 2u);
    EXPECT_FALSE(has("index.htm", ">Two<"));
    EXPECT_TRUE(has("index.htm", ">Three<"));

    ASSERT_TRUE(sets.DeleteReportSets(reportDir, 0, 1));
    EXPECT_TRUE(sets.list.empty());
    EXPECT_TRUE(has("index.htm", "Grouping and Sort Options</b></td></tr>\r\n</table></center>"));
}

// Pages whose names differ in case from the program's own (copied from another system, say)
// are listed, read, numbered around and deleted by the names the folder gives them.
TEST_F(ReportSetTest, SetNamesAreMatchedIgnoringCaseAndUsedAsSpelt)
{
    produce(true, false);
    fs::rename(path("index01.htm"), path("Index01.htm"));
    fs::rename(path("broke01.htm"), path("BROKE01.htm"));
    // The next set takes a number no page has, in any case, and the first set gains its link.
    db->Config.TestName = "Two";
    produce(true, false);
    EXPECT_TRUE(exists("index02.htm"));
    EXPECT_FALSE(exists("index01.htm"));
    EXPECT_TRUE(has("Index01.htm", "[Index]</a> [Summary]"));
    fs::rename(path("index02.htm"), path("INDEX02.HTM"));

    ReportSets &sets = runner->sets();
    sets.ListReportSets(reportDir);
    ASSERT_TRUE(sets.ReadReportSetMarkers(reportDir)) << prompter.lastText();
    ASSERT_EQ(sets.list.size(), 2u);
    EXPECT_EQ(sets.list[0].SummaryFileName, "INDEX02.HTM");
    EXPECT_EQ(sets.list[0].TestTitle, "Two");
    EXPECT_EQ(sets.list[1].SummaryFileName, "Index01.htm");
    EXPECT_EQ(sets.list[1].TestTitle, "Fixture Test");

    // The index links the real names.
    db->Config.TestName = "Three";
    produce(true, false);
    EXPECT_TRUE(exists("index03.htm"));
    EXPECT_TRUE(has("index.htm", "<a href=\"Index01.htm\">Fixture Test</a>"));
    EXPECT_TRUE(has("index.htm", "<a href=\"INDEX02.HTM\">Two</a>"));

    sets.ListReportSets(reportDir);
    ASSERT_EQ(sets.list[1].SummaryFileName, "Index01.htm");
    ASSERT_TRUE(sets.DeleteReportSets(reportDir, 1, 1)) << prompter.lastText();
    for (const char *name : {"Index01.htm", "BROKE01.htm", "skip01.htm"})
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(exists("INDEX02.HTM"));
    EXPECT_FALSE(has("index.htm", "Fixture Test"));
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
}

// "Prepared" reads as the test's own run times do ("Test started: 12/16/2026 5:15:28 PM").
TEST_F(ReportSetTest, PreparedTimesTakeTheFormOfTheTestsRunTimes)
{
    const std::string prepared = ReportSets(prompter, "2.0 beta 4").now();
    const QDateTime read =
        QLocale::c().toDateTime(QString::fromStdString(prepared), QStringLiteral("M/d/yyyy h:mm:ss AP"));
    ASSERT_TRUE(read.isValid()) << prepared;
    EXPECT_EQ(generalDateText(read), prepared);
    EXPECT_LE(std::abs(read.secsTo(QDateTime::currentDateTime())), 60);
}

TEST_F(ReportSetTest, ExistingPagesInSingleModeAskFirst)
{
    writeFile(path("old.htm"), "old");
    writeFile(path("page.HTM"), "old");
    fs::create_directory(path("sub"));
    writeFile(path("sub/deep.htm"), "deep");
    writeFile(home.file("outside.htm"), "outside");
    fs::create_symlink(home.file("outside.htm"), path("link.htm"));

    prompter.script(BoxAnswer::Cancel);
    produce(false);
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(prompter.lastText().rfind("There are existing report files in the " + reportDir +
                                            " directory and you have not selected",
                                        0),
              0u);
    EXPECT_FALSE(exists("index01.htm")) << "Cancel writes nothing";

    prompter.script(BoxAnswer::No);
    produce(false);
    // "No" deletes the pages directly inside the folder that are regular files, and only those.
    EXPECT_FALSE(exists("old.htm"));
    EXPECT_FALSE(exists("page.HTM"));
    EXPECT_TRUE(exists("sub/deep.htm"));
    EXPECT_TRUE(fs::is_symlink(path("link.htm")));
    EXPECT_EQ(readFile(home.file("outside.htm")), "outside");
    EXPECT_TRUE(exists("index01.htm"));

    prompter.script(BoxAnswer::Yes);
    produce(false);
    EXPECT_TRUE(exists("index02.htm")) << "Yes goes on in multiple mode";
    EXPECT_TRUE(exists("index01.htm"));
}

TEST_F(ReportSetTest, OnlyThePagesOwnTemporaryFilesAreCleanedUpAndNoLinkIsFollowed)
{
    // A report folder shared with other work: only what a report run itself left goes.
    writeFile(home.file("precious.tmp"), "precious");
    struct Entry {
        std::string name;
        enum Kind { File, Folder, Link, Held } kind; // Held: a file another report run writes
        bool deleted;
    } entries[] = {
        {".index01.htm.aB3xYz.tmp", Entry::File, true},
        {".index01.htm.HeLd01.tmp", Entry::Held, false},
        {".broke02.htm.HeLd02.tmp", Entry::Held, false},
        {".index.htm.QwErTy.tmp", Entry::File, true},
        {".Index01.htm.abcdef.tmp", Entry::File, true}, // a first page the user renamed
        {".BROKE100.HTM.AbCdEf.tmp", Entry::File, true},
        {".warn02.htm.k9LmN0.tmp", Entry::File, true},
        {"notes.tmp", Entry::File, false},              // the user's
        {"parse-Ab12Cd.tmp", Entry::File, false},       // a running Trawlix's work file
        {"a.tmp", Entry::File, false},
        {"B.TMP", Entry::File, false},
        {".index01.htm.tmp", Entry::File, false},
        {".notes.htm.aB3xYz.tmp", Entry::File, false},
        {".all.htm.aB3xYz.tmp", Entry::File, false},
        {".good01.htm.aB3xYz.tmp.bak", Entry::File, false},
        {"index01.htm.aB3xYz.tmp", Entry::File, false},
        {".skip01.htm.aB3xY.tmp", Entry::File, false},
        {".cant01.htm.aB3xYz.tmp", Entry::Folder, false},
        {".all01.htm.aB3xYz.tmp", Entry::Link, false},
    };
    // A writer holds its file under a lock, here through an open file description of its own.
    std::vector<int> held;
    for (const Entry &e : entries) {
        if (e.kind == Entry::File || e.kind == Entry::Held) {
            writeFile(path(e.name), "t");
            if (e.kind == Entry::Held) {
                held.push_back(::open(path(e.name).c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0) << e.name;
            }
        } else if (e.kind == Entry::Folder)
            fs::create_directory(path(e.name)), writeFile(path(e.name + "/.index01.htm.aB3xYz.tmp"), "t");
        else
            fs::create_symlink(home.file("precious.tmp"), path(e.name));
    }

    produce();

    for (const Entry &e : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(path(e.name))), !e.deleted) << e.name;
    EXPECT_TRUE(exists(".cant01.htm.aB3xYz.tmp/.index01.htm.aB3xYz.tmp"));
    EXPECT_TRUE(fs::is_symlink(path(".all01.htm.aB3xYz.tmp")));
    EXPECT_EQ(readFile(home.file("precious.tmp")), "precious");
    EXPECT_TRUE(exists("index01.htm"));
    for (int fd : held)
        ::close(fd);
}

// A page in the writing is named as the clean-up knows it, and held from it: the clean-up of
// another report run into the same folder leaves it, and the page is put in place.
TEST_F(ReportSetTest, APageInTheWritingIsNamedAsTheCleanUpKnowsItAndHeldFromIt)
{
    for (const std::string page : {"index.htm", "index01.htm", "Broke123.htm"}) {
        QTemporaryFile file(pageTempFileTemplate(path(page)));
        ASSERT_TRUE(file.open());
        const std::string name = fs::path(file.fileName().toStdString()).filename().string();
        EXPECT_TRUE(isReportTempFile(name)) << name;
    }
    PageFile page(path("index01.htm"));
    ASSERT_TRUE(page.open());
    page.line("<html>written while another run cleans up</html>");
    deleteReportTempFiles(reportDir);
    ASSERT_TRUE(page.commit()) << page.errorLine();
    EXPECT_EQ(text("index01.htm"), "<html>written while another run cleans up</html>\r\n");
    // Once it is in place nothing of it is left to clean up.
    for (const auto &entry : fs::directory_iterator(reportDir))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The background picture is a whole file like the pages: on a truly full disk it is not put in
// place empty (it is far below the 16 KB that Qt's buffer keeps), the report run says why and
// stops, and the pages already there stay.
TEST_F(ReportSetTest, APictureTheFullDiskRefusesStopsTheReportsAndLeavesNoEmptyFile)
{
    wst::SmallDisk disk(512 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    reportDir = disk.path().string();
    db->Config.ReportDir = reportDir;
    produce();
    ASSERT_TRUE(exists("backgrnd.jpg")) << prompter.lastText();
    const std::string index = text("index.htm");
    fs::remove(path("backgrnd.jpg"));
    disk.fill();
    prompter.clear();

    produce();
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.lastText(),
              "An error has occurred setting up the files for the reports\r\nError: 61 No space "
              "left on device: " +
                  path("backgrnd.jpg") + "\r\nReport preparation aborted!");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("backgrnd.jpg"))));
    EXPECT_EQ(text("index.htm"), index);
    EXPECT_FALSE(exists("index02.htm"));
    for (const auto &entry : fs::directory_iterator(reportDir))
        EXPECT_EQ(entry.path().filename().string().find("backgrnd"), std::string::npos)
            << "a temporary file is left: " << entry.path();

    disk.free();
    prompter.clear();
    produce();
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_GT(fs::file_size(path("backgrnd.jpg")), 0u);
}

using wst::pagesLinkedFrom;

// A set is listed only once it is whole. The disk fills while a detail page of set 02 is
// written: the pages of the set already in place go again, its summary never takes its place,
// the index still lists set 01 alone, and the run answers that the reports failed. Once there
// is room the set is written whole under the same number and listed.
TEST_F(ReportSetTest, ASetTheFullDiskCutsIsRemovedAndTheIndexListsWholeSetsOnly)
{
    wst::SmallDisk disk(1024 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    reportDir = disk.path().string();
    db->Config.ReportDir = reportDir;
    clock = "first";
    htmlRequest(false, 0, true);
    ASSERT_TRUE(runner->DoSelectedReports()) << prompter.lastText();
    // Separated: the set is its summary and a page for each kind that has items.
    const std::vector<std::string> setPages = {"index", "skip", "broke", "cant", "warn"};
    for (const std::string &word : setPages)
        ASSERT_TRUE(exists(word + "01.htm")) << word;

    struct Case {
        const char *fillsAt; // the status text at which the disk fills
        const char *failingPage;
    } cases[] = {
        {"Doing Reports - preparing 'skipped' detail report", "skip02.htm"},
        {"Doing Reports - preparing 'broken' detail report", "broke02.htm"},
        {"Doing Reports - preparing 'warning' detail report", "warn02.htm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fillsAt);
        const std::string index = text("index.htm");
        prompter.clear();
        status.onText = [&](const std::string &t) {
            if (t.rfind(c.fillsAt, 0) == 0)
                disk.fill();
        };
        clock = "cut";
        htmlRequest(false, 0, true);
        EXPECT_FALSE(runner->DoSelectedReports());
        status.onText = nullptr;
        disk.free();
        ASSERT_EQ(prompter.boxes().size(), 1u) << prompter.lastText();
        // The system's reason, also for a page under the 16 KB that a buffer keeps.
        EXPECT_EQ(prompter.lastText(), "An error has occurred preparing the reports - filename: " +
                                           path(c.failingPage) +
                                           "\r\nError: 61 No space left on device\r\n"
                                           "Report preparation aborted!!");
        for (const std::string &word : setPages)
            EXPECT_FALSE(exists(word + "02.htm")) << word;
        EXPECT_EQ(text("index.htm"), index);
        for (const auto &entry : fs::directory_iterator(reportDir))
            EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    }

    // A run that ended while it wrote set 02 left detail pages without their summary: the next
    // set of that number does not keep them beside its own.
    writeFile(path("skip02.htm"), "left by a run that was killed");
    writeFile(path("good02.htm"), "left by a run that was killed");
    prompter.clear();
    clock = "second";
    htmlRequest(false, 0, true);
    ASSERT_TRUE(runner->DoSelectedReports()) << prompter.lastText();
    EXPECT_FALSE(exists("good02.htm"));
    EXPECT_NE(text("skip02.htm"), "left by a run that was killed");
    // Every page the index leads to is there.
    const std::vector<std::string> listed = pagesLinkedFrom(text("index.htm"));
    EXPECT_EQ(listed, (std::vector<std::string>{"index01.htm", "index02.htm"}));
    for (const std::string &summary : listed)
        for (const std::string &page : pagesLinkedFrom(text(summary)))
            EXPECT_TRUE(exists(page)) << summary << " links " << page;
}

// A page that the disk refuses names the system's reason: whether the disk is full when the
// page is written or has room for part of it, and whether the page is under the 16 KB that a
// buffer keeps until the page ends or larger.
TEST_F(ReportSetTest, APageTheDiskRefusesNamesTheSystemsReason)
{
    wst::SmallDisk disk(1024 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    reportDir = disk.path().string();
    db->Config.ReportDir = reportDir;
    addSmallSite();
    // Enough broken links for a detail page of some 60 KB, and warnings for one of some 10 KB.
    for (int i = 0; i < 150; ++i)
        addRef("http://site.test/", "Home", "<A HREF", "gone" + std::to_string(i) + ".html",
               "http://site.test/" + std::string(200, 'g') + std::to_string(i) + ".html", "404",
               ResultBroken, "Not Found");
    for (int i = 0; i < 25; ++i)
        addMisc("http://site.test/" + std::string(100, 'w') + std::to_string(i) + ".html",
                "Page", "<IMG", "", "3004", ResultWarning, "<IMG> without ALT");
    htmlRequest(false, 0, true);
    ASSERT_TRUE(runner->DoSelectedReports()) << prompter.lastText();
    ASSERT_GT(fs::file_size(path("warn01.htm")), 8u * 1024);
    ASSERT_LT(fs::file_size(path("warn01.htm")), 16u * 1024);
    ASSERT_GT(fs::file_size(path("broke01.htm")), 40u * 1024);

    struct Case {
        const char *fillsAt;
        const char *page;
        std::size_t room; // left on the disk when it fills
    } cases[] = {
        {"Doing Reports - preparing 'warning' detail report", "warn02.htm", 0},
        {"Doing Reports - preparing 'warning' detail report", "warn02.htm", 4096},
        {"Doing Reports - preparing 'broken' detail report", "broke02.htm", 0},
        {"Doing Reports - preparing 'broken' detail report", "broke02.htm", 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " with room " + std::to_string(c.room));
        prompter.clear();
        status.onText = [&](const std::string &t) {
            if (t.rfind(c.fillsAt, 0) != 0)
                return;
            // A spare file keeps the room while the disk fills, then goes.
            if (c.room)
                writeFile(disk.file("spare"), std::string(c.room, 's'));
            disk.fill();
            fs::remove(disk.file("spare"));
        };
        htmlRequest(false, 0, true);
        EXPECT_FALSE(runner->DoSelectedReports());
        status.onText = nullptr;
        disk.free();
        EXPECT_EQ(prompter.lastText(), "An error has occurred preparing the reports - filename: " +
                                           path(c.page) +
                                           "\r\nError: 61 No space left on device\r\n"
                                           "Report preparation aborted!!");
    }
}

TEST_F(ReportSetTest, DeletingASetFollowsNoLink)
{
    produce();
    writeFile(home.file("outside"), "outside");
    fs::create_symlink(home.file("outside"), path("broke01.htm"));
    runner->sets().ListReportSets(reportDir);
    ASSERT_TRUE(runner->sets().DeleteReportSets(reportDir, 0, 0));
    EXPECT_FALSE(exists("index01.htm"));
    EXPECT_TRUE(fs::is_symlink(path("broke01.htm")));
    EXPECT_EQ(readFile(home.file("outside")), "outside");
}

TEST_F(ReportSetTest, TheFolderMustBeAnAbsolutePathToAnExistingFolder)
{
    writeFile(home.file("afile"), "x");
    // "reports" names the real folder relative to the working folder: still refused.
    const fs::path savedCwd = fs::current_path();
    fs::current_path(home.path());
    for (const std::string &folder : {std::string("reports"), std::string(""),
                                      home.file("missing"), home.file("afile")}) {
        prompter.clear();
        htmlRequest(true, 0, true);
        runner->Options.ReportDir = folder;
        runner->DoSelectedReports();
        ASSERT_EQ(prompter.boxes().size(), 1u) << folder;
        EXPECT_EQ(prompter.lastText().rfind(
                      "An error has occurred setting up the files for the reports\r\nError: 76 ", 0),
                  0u);
        EXPECT_NE(prompter.lastText().find("\r\nReport preparation aborted!"), std::string::npos);
    }
    fs::current_path(savedCwd);
    EXPECT_FALSE(exists("index01.htm"));
    EXPECT_TRUE(db->DBIsOpen());
}

TEST_F(ReportSetTest, TheIndexIsReplacedByRenameAndSurvivesAFailedWrite)
{
    produce();
    produce(); // multiple mode: the index is the table of sets
    const std::string before = text("index.htm");
    struct stat st {};
    ASSERT_EQ(::stat(path("index.htm").c_str(), &st), 0);
    const ino_t oldInode = st.st_ino;
    // A hard link sees the old file: the new index must not be written into it.
    fs::create_hard_link(path("index.htm"), home.file("old-index"));
    clock = "later";
    ASSERT_TRUE(runner->sets().WriteReportIndex(reportDir));
    ASSERT_EQ(::stat(path("index.htm").c_str(), &st), 0);
    EXPECT_NE(st.st_ino, oldInode);
    EXPECT_EQ(readFile(home.file("old-index")), before);

    // A write that fails (the file size limit) leaves the index that was there.
    const std::string current = text("index.htm");
    suite::setUpProcess();
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    clock = "failing";
    bool written = runner->sets().WriteReportIndex(reportDir);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(text("index.htm"), current);
    EXPECT_NE(prompter.lastText().find("An error has occurred while updating information on "
                                       "reports.\r\nError: "),
              std::string::npos);
    for (const auto &entry : fs::directory_iterator(reportDir))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file is left: " << entry.path();
}

} // namespace
} // namespace reporttest
