#include "quorrel/core/page_repair.h"

#include "quorrel/core/link_extraction.h"
#include "quorrel/core/log_files.h"
#include "recording_prompter.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

const std::string Page =
    "<html>\r\n"
    "<a href=\"http://s.test/bc\">Longer</a>\r\n"
    "<a href=\"http://s.test/b\">One</a> <a href=\"http://s.test/two\">Two</a>\r\n"
    "text http://s.test/b bare\n"
    "<a href=\"http://s.test/last\">Last</a>\n"
    "</html>";

std::string read(const fs::path &p)
{
    std::string bytes;
    readWholeFile(QString::fromStdString(p.string()), bytes);
    return bytes;
}

void write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string linkLine(const std::string &url)
{
    return "\"" + url + "\" >x<\r\n*Reason for Failure: HTTP Code 404 Not Found\r\n";
}

std::string logFor(const fs::path &page, const std::vector<std::string> &urls, bool finished = true)
{
    std::string log = "Start of test x\r\n\r\n<Testing: " + page.string() + "\r\n";
    for (const auto &u : urls)
        log += linkLine(u);
    if (finished)
        log += ">Results for " + page.string() + ": URLs tested: 9. URL errors: 3.\r\n\r\n";
    return log;
}

struct stat statOf(const fs::path &p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

mode_t modeOf(const fs::path &p)
{
    return statOf(p).st_mode & 0777;
}

// A group other than the effective one that this user may give a file, or -1.
gid_t otherGroup()
{
    if (::geteuid() == 0)
        return ::getegid() + 4321;
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return static_cast<gid_t>(-1);
}

class QuorrelRepairTest : public ::testing::Test {
protected:
    fs::path site() const { return home.path() / "site.v2"; }
    wst::TempHome home;
    test::RecordingPrompter prompter;
    PageRepair repair{prompter};
};

TEST_F(QuorrelRepairTest, BothTypesByteForByte)
{
    struct Case {
        RepairType type;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {RepairType::DisableLine,
         "<html>\r\n"
         "<a href=\"http://s.test/bc\">Longer</a>\r\n"
         "<!--<a href=\"http://s.test/b\">One</a> <a href=\"http://s.test/two\">Two</a>-->\r\n"
         "text http://s.test/b bare\n"
         "<!--<a href=\"http://s.test/last\">Last</a>-->\n"
         "</html>"},
        {RepairType::ReplaceUrl,
         "<html>\r\n"
         "<a href=\"http://s.test/bc\">Longer</a>\r\n"
         "<a href=\"page\">One</a> <a href=\"page\">Two</a><!--http://s.test/b--><!--http://s.test/two-->\r\n"
         "text http://s.test/b bare\n"
         "<a href=\"page\">Last</a><!--http://s.test/last-->\n"
         "</html>"},
    };
    // A page without an extension in a folder whose name holds a dot: the backup and the working
    // copy stay beside it.
    const fs::path page = site() / "page";
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        prompter.messages.clear();
        write(page, Page);
        ::chmod(page.c_str(), 0604);
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/b", "http://s.test/two", "http://s.test/last"}), c.type));
        EXPECT_EQ(read(page), c.expected);
        EXPECT_EQ(read(site() / "page.bak"), Page);
        EXPECT_EQ(modeOf(page), 0604u);
        EXPECT_FALSE(fs::exists(site() / "page.t~p"));
        EXPECT_FALSE(fs::exists(home.path() / "site.bak"));
        EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        EXPECT_EQ(prompter.icons.back(), Prompter::Icon::Information);
    }
}

// Every shape of link that extraction takes from a page is found again by the repair, with both
// types, while a line where the same text goes on into a longer URL stays as it was.
TEST_F(QuorrelRepairTest, EveryExtractedShapeIsRepairable)
{
    struct Case {
        const char *name;
        std::string line;      // the anchor as the page holds it
        std::string url;       // what extraction takes from it
        std::string replaced;  // the line after a ReplaceUrl repair
    };
    const std::vector<Case> cases = {
        {"quoted", "<a href=\"http://h.test/q\">Q</a>", "http://h.test/q",
         "<a href=\"page.htm\">Q</a><!--http://h.test/q-->"},
        {"no opening quote", "<a href=http://h.test/x.html\">X</a>", "http://h.test/x.html",
         "<a href=page.htm\">X</a><!--http://h.test/x.html-->"},
        {"blank before", "<a href=\" http://h.test/a\">A</a>", "http://h.test/a",
         "<a href=\" page.htm\">A</a><!--http://h.test/a-->"},
        {"inside another URL", "<a href=\"/go?u=http://h.test/b\">B</a>", "http://h.test/b",
         "<a href=\"/go?u=page.htm\">B</a><!--http://h.test/b-->"},
        {"blanks after", "<a href=\"http://h.test/t \t\">T</a>", "http://h.test/t",
         "<a href=\"page.htm \t\">T</a><!--http://h.test/t-->"},
        {"upper case", "<A HREF=\"HTTP://H.test/Up\">Up</A>", "HTTP://H.test/Up",
         "<A HREF=\"page.htm\">Up</A><!--HTTP://H.test/Up-->"},
        {"ftp", "<a href=\"ftp://h.test/f\">F</a>", "ftp://h.test/f",
         "<a href=\"page.htm\">F</a><!--ftp://h.test/f-->"},
        {"quote on the next line", "<a href=\"http://h.test/e\r\n\">E</a>", "http://h.test/e",
         "<a href=\"page.htm<!--http://h.test/e-->\r\n\">E</a>"},
    };
    const fs::path page = site() / "page.htm";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto links = extractLinks(c.line);
        ASSERT_EQ(links.size(), 1u);
        ASSERT_EQ(links[0].url, c.url);
        const std::string longer = "<a href=\"" + c.url + "c\">Longer</a>\r\n";
        const std::string text = longer + c.line + "\r\n</html>";
        const std::size_t lineEnd = c.line.find("\r\n");
        const std::string disabled = lineEnd == std::string::npos
                                         ? "<!--" + c.line + "-->"
                                         : "<!--" + c.line.substr(0, lineEnd) + "-->" + c.line.substr(lineEnd);
        for (const auto &[type, expected] : {std::pair{RepairType::DisableLine, disabled},
                                              std::pair{RepairType::ReplaceUrl, c.replaced}}) {
            write(page, text);
            prompter.messages.clear();
            EXPECT_TRUE(repair.run(logFor(page, {c.url}), type));
            EXPECT_EQ(read(page), longer + expected + "\r\n</html>") << static_cast<int>(type);
            EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        }
    }
}

// The backup of a private page is as private as the page, also where an older, readable backup
// stood; the repaired page keeps its mode and group.
TEST_F(QuorrelRepairTest, BackupAndPageKeepThePagesModeAndGroup)
{
    ::umask(022);
    const fs::path page = site() / "private.htm";
    write(page, Page);
    write(site() / "private.bak", "old backup");
    ::chmod((site() / "private.bak").c_str(), 0644);
    ::chmod(page.c_str(), 0640);
    const gid_t group = otherGroup();
    if (group != static_cast<gid_t>(-1))
        ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), group), 0);
    const gid_t pageGroup = statOf(page).st_gid;

    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine));
    EXPECT_EQ(read(site() / "private.bak"), Page);
    EXPECT_EQ(modeOf(site() / "private.bak"), 0640u);
    EXPECT_EQ(statOf(site() / "private.bak").st_gid, pageGroup);
    EXPECT_EQ(modeOf(page), 0640u);
    EXPECT_EQ(statOf(page).st_gid, pageGroup);
    // Nothing but the page, its backup and the older files is left in the folder.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(site()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"private.bak", "private.htm"}));
}

// A link planted where the backup or the working copy goes is never written through.
TEST_F(QuorrelRepairTest, PlantedLinksAreNotFollowed)
{
    struct Case {
        const char *name;
        const char *planted;
        bool repaired;
    };
    const std::vector<Case> cases = {
        {"at the backup", "page.bak", true},
        {"at the working copy", "page.t~p", false},
    };
    const fs::path page = site() / "page.htm";
    const fs::path victim = home.path() / "victim.txt";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site());
        write(page, Page);
        write(victim, "keep me");
        fs::create_symlink(victim, site() / c.planted);
        prompter.messages.clear();
        EXPECT_EQ(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine), c.repaired);
        EXPECT_EQ(read(victim), "keep me");
        EXPECT_EQ(read(page) != Page, c.repaired);
        EXPECT_EQ(fs::is_symlink(site() / c.planted), !c.repaired);
        if (!c.repaired)
            EXPECT_EQ(prompter.messages.back(), "The URL repair did not succeed");
    }
}

TEST_F(QuorrelRepairTest, UrlNotFoundIsReportedAndLaterLinksStillRepaired)
{
    const fs::path page = site() / "p.htm";
    write(page, Page);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/nothere", "http://s.test/last"}), RepairType::DisableLine));
    EXPECT_NE(read(page).find("<!--<a href=\"http://s.test/last\">Last</a>-->\n"), std::string::npos);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0], QString::fromStdString("We looked in file\n" + page.string() +
                                                           "\nbut could not file the URL\nhttp://s.test/nothere"));
}

TEST_F(QuorrelRepairTest, StoppedPageIsLeftUntouched)
{
    const fs::path done = site() / "done.htm";
    const fs::path stopped = site() / "stopped.htm";
    write(done, Page);
    write(stopped, Page);
    const std::string log = logFor(stopped, {"http://s.test/b"}, false) + logFor(done, {"http://s.test/last"});
    EXPECT_TRUE(repair.run(log, RepairType::DisableLine));
    EXPECT_EQ(read(stopped), Page);
    EXPECT_FALSE(fs::exists(site() / "stopped.t~p"));
    EXPECT_NE(read(done), Page);
}

TEST_F(QuorrelRepairTest, FailurePartWayLeavesPagesIntact)
{
    const fs::path first = site() / "first.htm";
    const fs::path blocked = site() / "blocked.htm";
    const fs::path later = site() / "later.htm";
    write(first, Page);
    write(blocked, Page);
    write(later, Page);
    fs::create_directories(site() / "blocked.t~p");  // the working copy cannot be written
    const std::string log = logFor(first, {"http://s.test/last"}) + logFor(blocked, {"http://s.test/last"}) +
                            logFor(later, {"http://s.test/last"});
    EXPECT_FALSE(repair.run(log, RepairType::DisableLine));
    EXPECT_NE(read(first), Page);  // finished before the failure
    EXPECT_EQ(read(blocked), Page);
    EXPECT_EQ(read(later), Page);
    EXPECT_EQ(prompter.messages.back(), "The URL repair did not succeed");
}

TEST_F(QuorrelRepairTest, RefusedPages)
{
    struct Case {
        const char *name;
        fs::path page;
    };
    write(site() / "old.bak", Page);
    write(site() / "work.t~p", Page);
    write(site() / "real.htm", Page);
    fs::create_symlink(site() / "real.htm", site() / "link.htm");
    fs::create_directories(site() / "folder.htm");
    const std::vector<Case> cases = {
        {"backup would be the page", site() / "old.bak"},
        {"working copy would be the page", site() / "work.t~p"},
        {"symbolic link", site() / "link.htm"},
        {"folder", site() / "folder.htm"},
        {"missing page", site() / "missing.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        EXPECT_FALSE(repair.run(logFor(c.page, {"http://s.test/last"}), RepairType::DisableLine));
        EXPECT_EQ(prompter.messages.back(), "The URL repair did not succeed");
    }
    EXPECT_EQ(read(site() / "old.bak"), Page);
    EXPECT_EQ(read(site() / "work.t~p"), Page);
    EXPECT_EQ(read(site() / "real.htm"), Page);
    EXPECT_TRUE(fs::is_symlink(site() / "link.htm"));
}

TEST_F(QuorrelRepairTest, NamesComeFromTheFileNameAlone)
{
    EXPECT_EQ(repairNames("/w/a.b/page").backup, "/w/a.b/page.bak");
    EXPECT_EQ(repairNames("/w/a.b/page.html").backup, "/w/a.b/page.bak");
    EXPECT_EQ(repairNames("/w/a.b/page.html").temporary, "/w/a.b/page.t~p");
    EXPECT_EQ(repairNames("/w/page.htm.old").backup, "/w/page.htm.bak");
}

TEST_F(QuorrelRepairTest, LogWithoutPagesRepairsNothing)
{
    EXPECT_TRUE(repair.run("Start of test x\r\n\r\n\"http://a/\" >x<\r\n>Results for\r\n", RepairType::DisableLine));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
}

} // namespace
