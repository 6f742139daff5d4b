/*
 * Builds a TestSession whose private temporary folder lies on a small disk, fills that disk, and
 * checks that Save, Export and Re-test Failed Links each fail with the file and the "No space left
 * on device" reason. Each also leaves any existing file as it was and keeps the window's results.
 * After the disk is freed, the same Save and Re-test succeed. The fixture serves a 404 for /gone
 * and sends good.test to the loopback address, so one test run yields a failed link to re-test.
 * TMPDIR points at the small disk only while the session is built.
 */
#include "suite/durable_write.h"

#include "quorrel/core/recent_files.h"
#include "quorrel/core/test_session.h"
#include "recording_prompter.h"

#include "testing/event_wait.h"
#include "testing/http_fixture.h"
#include "testing/qt_app.h"
#include "testing/small_disk.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorrel;

namespace {

const QString NoSpace = QStringLiteral("No space left on device");

QString qpath(const std::string &path)
{
    return QString::fromStdString(path);
}

// The bytes of a file, or nothing when it is not there.
std::optional<std::string> contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class QuorrelFullDiskSession : public ::testing::Test {
protected:
    // Every test gets a loopback HTTP server whose /gone answers 404 and a host table that maps
    // good.test to it, so a page linking there produces a reported failure.
    QuorrelFullDiskSession()
    {
        wst::ensureCoreApplication();
        fixture.listen();
        fixture.on("GET", "/gone", wst::FixtureReply::http(404, "Not Found"));
        lookup.add("good.test", "127.0.0.1");
    }

    wst::TempHome home;
    wst::SmallDisk disk;
    wst::HttpFixture fixture;
    TableHostLookup lookup;
    test::RecordingPrompter prompter;
    Profile profile{Profile::defaultPath()};
};

// Save, Export and Re-test Failed Links on a full disk: each says which file and why, the file
// that was there stays, and the window keeps its results (the re-test starts no test).
TEST_F(QuorrelFullDiskSession, SaveExportAndRetestSayWhyAndKeepWhatWasThere)
{
    SKIP_WITHOUT_SMALL_DISK(disk);
    // The private temporary folder, where the re-test page goes, on the small disk.
    const char *tmp = std::getenv("TMPDIR");
    // TMPDIR is saved and put back right after the session is built, so only the session's private
    // folder moves to the small disk.
    const std::optional<std::string> savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", disk.path().c_str(), 1);
    TestSession session(profile, prompter, lookup);
    savedTmp ? ::setenv("TMPDIR", savedTmp->c_str(), 1) : ::unsetenv("TMPDIR");
    // Without this the re-test page would be written elsewhere and the later full-disk failure of
    // the re-test would not happen.
    ASSERT_TRUE(session.tempFolder().startsWith(qpath(disk.path().string())));

    session.tester().setStepInterval(5);
    session.tester().setHostTimeoutMs(1500);
    const std::string page = home.file("r.htm");
    std::ofstream(page, std::ios::binary) << "<a href=\"http://good.test:" + fixture.portText() + "/gone\">Gone</a>";
    ASSERT_TRUE(session.selectFiles(qpath(page), false, false));
    ASSERT_TRUE(wst::waitUntil([&] { return !session.tester().isRunning(); }, 10000));
    const std::string log = session.log().text();
    ASSERT_NE(log.find("404 Not Found"), std::string::npos);
    ASSERT_LT(log.size(), 16384u);

    const std::string saved = disk.file("saved.log");
    const std::string exported = disk.file("results.html");
    // Files that already hold "before" let the test prove that a failed Save or Export leaves them
    // untouched.
    for (const std::string &path : {saved, exported})
        std::ofstream(path, std::ios::binary) << "before";
    // Taken before the disk is filled: a failed Save must not put its file into the recent-file
    // list.
    const QStringList recent = RecentFileList(profile).entries();
    disk.fill();

    const suite::FileWrite save = session.saveDocument(qpath(saved));
    EXPECT_EQ(save.outcome, suite::FileWrite::Outcome::NotWritten);
    EXPECT_EQ(save.reason, NoSpace);
    EXPECT_EQ(RecentFileList(profile).entries(), recent);

    // Export asks before replacing the existing file, and this answer says yes, so the write is
    // actually tried. Only the two error boxes end up in messages; tempFile("1") is the re-test
    // page's name.
    prompter.answers = {true};
    EXPECT_FALSE(session.exportResults(qpath(exported), 1));
    EXPECT_FALSE(session.retestFailed());
    EXPECT_EQ(prompter.messages, std::vector<QString>({"file write error\n" + qpath(exported) + "\n" + NoSpace,
                                                       "file write error\n" + session.tempFile("1") + "\n" + NoSpace}));
    EXPECT_EQ(session.log().text(), log);
    EXPECT_FALSE(session.tester().isRunning());
    EXPECT_TRUE(session.canRetest());
    for (const std::string &path : {saved, exported})
        EXPECT_EQ(contents(path), "before");
    // A failed re-test leaves no partial page behind in the temporary folder.
    EXPECT_FALSE(QFile::exists(session.tempFile("1")));

    // With room again the re-test goes ahead.
    disk.free();
    // FileWrite tests true here once the write succeeds; the saved bytes are then exactly the log
    // text.
    EXPECT_TRUE(session.saveDocument(qpath(saved)));
    EXPECT_EQ(contents(saved), log);
    EXPECT_TRUE(session.retestFailed());
    ASSERT_TRUE(wst::waitUntil([&] { return !session.tester().isRunning(); }, 10000));
    // The new log tests the re-test page from the temporary folder, which shows the re-test really
    // started.
    EXPECT_NE(session.log().text().find("<Testing: " + session.tempFile("1").toStdString()), std::string::npos);
}

} // namespace
