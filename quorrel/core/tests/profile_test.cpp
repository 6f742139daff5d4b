/*
 * Tests the INI profile store: reading and writing keys by section, the exact bytes it leaves on
 * disk, tolerant parsing of hand-edited files, and the helpers readFilter, readTimeout,
 * storePlacement and windowPlacement built on it. Each test gets a fresh temporary home and a
 * prompter that records every message shown to the user. The save-failure tests hand Profile a
 * SystemCalls table whose write, fsync or rename fail while a shared flag is set, so one Profile
 * can be driven through failing saves and then a good one.
 */
#include "quorrel/core/profile.h"

#include "quorrel/core/result_codes.h"
#include "recording_prompter.h"

#include "testing/qt_app.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <unistd.h>

using namespace quorrel;

namespace {

// Yields "(none)" when the file cannot be opened, so a byte comparison against an expected profile
// fails visibly instead of matching an empty read.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// ASSERT_* in a void helper only returns from the helper, so a failed open or short write is
// reported but the calling test carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A profile as the program has always written it: sections in the order of their names, keys in
// order, CR LF, a blank line between sections.
const QByteArray OldProfile = "[FileSel]\r\nAllFiles=0\r\nRecurse=1\r\nStarter=/w/site one/index.htm\r\n\r\n"
                              "[Recent File List]\r\nFile1=/w/b.log\r\nFile2=/w/a.log\r\n\r\n"
                              "[Settings]\r\nFilter=011111111111111111111\r\nTimeout=30\r\n";

// Each test gets its own TempHome, so Profile::defaultPath resolves under it and files from one
// test never reach another.
class QuorrelProfileTest : public ::testing::Test {
protected:
    QuorrelProfileTest() { wst::ensureCoreApplication(); }
    wst::TempHome home;
    test::RecordingPrompter prompter;
};

TEST_F(QuorrelProfileTest, LivesInTheConfigFolderAndRoundTrips)
{
    const QString path = Profile::defaultPath();
    EXPECT_EQ(path, QString::fromStdString(home.file(".config/quorrel/QUORREL.INI")));
    {
        Profile profile(path);
        profile.writeString("FileSel", "Starter", "/w/a, b.htm");
        profile.writeInt("FileSel", "Recurse", 1);
        profile.writeInt("Screen", "x", -8);
        profile.writeString("Font", "Face", "DejaVu Sans");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Plain lines, names and values as they stand.
    EXPECT_TRUE(text.contains("[FileSel]\r\nRecurse=1\r\nStarter=/w/a, b.htm\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[Font]\r\nFace=DejaVu Sans\r\n"));
    EXPECT_TRUE(text.contains("[Screen]\r\nx=-8\r\n"));

    Profile again(path);
    EXPECT_EQ(again.readString("FileSel", "Starter", ""), "/w/a, b.htm");
    EXPECT_EQ(again.readInt("FileSel", "Recurse", 0), 1);
    EXPECT_EQ(again.readInt("Screen", "x", 0), -8);
    EXPECT_EQ(again.readString("Font", "Face", "Arial"), "DejaVu Sans");
    // An absent key yields the given default.
    EXPECT_EQ(again.readInt("Font", "Height", 100), 100);
}

// A file written by hand or by another program: blanks around "=", comments, quoted values, LF.
TEST_F(QuorrelProfileTest, ReadsHandWrittenFiles)
{
    const QString path = QString::fromStdString(home.file("hand.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Mixed LF and CR LF endings, a ";" comment, blanks around "=", a quoted value and a line with
    // no "=" in one file.
    file.write("; settings\n[FileSel]\nStarter = \"/w/a, b.htm\"\nRecurse=1\n\n[Recent File List]\r\n"
               "File1=/w/x y.log\r\nnot a key\r\n");
    file.close();
    const Profile profile(path);
    // The surrounding quotes and the blanks around "=" are stripped from the value.
    EXPECT_EQ(profile.readString("FileSel", "Starter", ""), "/w/a, b.htm");
    EXPECT_EQ(profile.readInt("FileSel", "Recurse", 0), 1);
    EXPECT_EQ(profile.readString("Recent File List", "File1", ""), "/w/x y.log");
    // A line without "=" is skipped rather than taken as a key.
    EXPECT_FALSE(profile.contains("Recent File List", "not a key"));
}

TEST_F(QuorrelProfileTest, FilterIsReadAndRepaired)
{
    // Each case gives what is stored, the filter readFilter should return, and whether the repair
    // message should appear.
    struct Case {
        const char *stored;  // nullptr: no entry
        std::string filter;
        bool message;
    };
    // Only the length is checked here: 21 characters pass even when they are letters, while 20, 22
    // or an empty value are replaced by FilterTypeA with one message. A missing entry gets
    // FilterTypeA silently.
    const std::vector<Case> cases = {
        {nullptr, FilterTypeA, false},
        {FilterTypeB, FilterTypeB, false},
        {"01111111111111111111", FilterTypeA, true},    // 20 characters
        {"0111111111111111111111", FilterTypeA, true},  // 22 characters
        {"", FilterTypeA, true},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        const QString path = QString::fromStdString(home.file("case.ini"));
        // Every case starts with no file on disk.
        QFile::remove(path);
        Profile profile(path);
        if (c.stored)
            profile.writeString("Settings", "Filter", c.stored);
        prompter.messages.clear();
        EXPECT_EQ(readFilter(profile, prompter), c.filter);
        EXPECT_EQ(prompter.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(prompter.messages[0], "Setting Filter Codes to Safe Default");
            // The repaired default is also saved, so a fresh Profile reads it back.
            EXPECT_EQ(Profile(path).readString("Settings", "Filter", ""), FilterTypeA);
        }
        if (!c.stored) {
            // A missing entry is answered from the default without creating the file.
            EXPECT_FALSE(QFile::exists(path));  // nothing written
        }
    }
}

TEST_F(QuorrelProfileTest, TimeoutIsKeptInRange)
{
    // Pairs of stored text and expected seconds: absent, zero, negative or non-numeric gives 15,
    // and a huge value is cut to MaxTimeoutSeconds.
    const std::vector<std::pair<const char *, int>> cases = {
        {nullptr, 15}, {"30", 30}, {"4", 4}, {"0", 15}, {"-5", 15}, {"junk", 15}, {"999999999", MaxTimeoutSeconds},
    };
    for (const auto &[stored, seconds] : cases) {
        Profile profile(QString::fromStdString(home.file("t.ini")));
        if (stored)
            profile.writeString("Settings", "Timeout", stored);
        else
            QFile::remove(profile.path());
        EXPECT_EQ(readTimeout(profile), seconds) << (stored ? stored : "(none)");
        // The result in milliseconds must still fit a 32-bit signed int.
        EXPECT_LE(static_cast<long long>(readTimeout(profile)) * 1000, 2147483647LL);
    }
}

TEST_F(QuorrelProfileTest, WindowPlacement)
{
    const QRect screen(0, 0, 1024, 768);
    struct Case {
        const char *name;
        std::vector<int> stored;  // x, y, cx, cy; empty: no section
        QRect expected;
    };
    // The screen inset by an eighth on each side: 1024/8 = 128, 768/8 = 96, and the remaining 768
    // by 576 is three quarters of each dimension.
    const QRect fallback(128, 96, 768, 576);
    const std::vector<Case> cases = {
        {"first start", {}, fallback},
        {"zero width", {10, 20, 0, 400}, fallback},
        {"stored and on screen", {10, 20, 500, 400}, QRect(10, 20, 500, 400)},
        {"partly off screen", {-100, -10, 500, 400}, QRect(-100, -10, 500, 400)},
        {"on no screen", {5000, 5000, 500, 400}, fallback},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(home.file("screen.ini"));
        QFile::remove(path);
        Profile profile(path);
        if (!c.stored.empty())
            storePlacement(profile, QRect(c.stored[0], c.stored[1], c.stored[2], c.stored[3]));
        // A rectangle is kept if it overlaps a screen at all (the partly off-screen case); zero
        // width or no overlap falls back.
        EXPECT_EQ(windowPlacement(profile, {screen}, screen), c.expected);
    }
}

// A profile the program wrote before loads as it was, and a save changes only what it changes:
// the file stays in the same form, and an entry another run saved meanwhile stays too.
TEST_F(QuorrelProfileTest, AnOldProfileLoadsAndKeepsItsForm)
{
    const QString path = QString::fromStdString(home.file("QUORREL.INI"));
    writeBytes(path, OldProfile);
    Profile profile(path);
    EXPECT_EQ(profile.readString("FileSel", "Starter", ""), "/w/site one/index.htm");
    EXPECT_EQ(profile.readInt("FileSel", "Recurse", 0), 1);
    EXPECT_EQ(readTimeout(profile), 30);
    EXPECT_EQ(readFilter(profile, prompter), "011111111111111111111");
    EXPECT_TRUE(prompter.messages.empty());

    {
        // A second Profile saves Font while the first still holds the file as it loaded it.
        Profile other(path);
        ASSERT_TRUE(other.writeString("Font", "Face", "DejaVu Sans"));
    }
    // std::nullopt deletes File2. The expected bytes show the first profile's save keeps the Font
    // entry the other one saved, keeps sections sorted with a blank line between them, and leaves
    // every other line untouched.
    ASSERT_TRUE(profile.writeEntries("Recent File List", {{"File1", QString("/w/c.log")}, {"File2", std::nullopt}}));
    EXPECT_EQ(bytesOf(path), "[FileSel]\r\nAllFiles=0\r\nRecurse=1\r\nStarter=/w/site one/index.htm\r\n\r\n"
                             "[Font]\r\nFace=DejaVu Sans\r\n\r\n"
                             "[Recent File List]\r\nFile1=/w/c.log\r\n\r\n"
                             "[Settings]\r\nFilter=011111111111111111111\r\nTimeout=30\r\n");
}

// A save that fails at any step leaves the old file byte for byte and nothing beside it, and is
// told once ("file write error", the file, the reason) until a save succeeds again; the change
// stays in memory and goes into the next save that succeeds.
TEST_F(QuorrelProfileTest, AFailedSaveIsToldAndLeavesTheOldFile)
{
    // breaks receives the flag by const reference and its lambdas capture it by reference, so
    // setting failing to false later turns the hooked call back into the real system call.
    struct Case {
        const char *name;
        std::function<void(suite::SystemCalls &, const bool &)> breaks;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"a full disk", [](suite::SystemCalls &c, const bool &failing) {
             c.write = [&failing](int fd, const void *data, size_t size) -> ssize_t {
                 if (failing) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return ::write(fd, data, size);
             };
         }, "No space left on device"},
        {"the file-size limit", [](suite::SystemCalls &c, const bool &failing) {
             c.write = [&failing](int fd, const void *data, size_t size) -> ssize_t {
                 if (failing) {
                     errno = EFBIG;
                     return -1;
                 }
                 return ::write(fd, data, size);
             };
         }, "File too large"},
        {"a failed sync", [](suite::SystemCalls &c, const bool &failing) {
             c.fsync = [&failing](int fd) {
                 if (failing) {
                     errno = EIO;
                     return -1;
                 }
                 return ::fsync(fd);
             };
         }, "Input/output error"},
        {"a refused rename", [](suite::SystemCalls &c, const bool &failing) {
             c.rename = [&failing](const char *from, const char *to) {
                 if (failing) {
                     errno = EACCES;
                     return -1;
                 }
                 return ::rename(from, to);
             };
         }, "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so the listing below sees only files this case made.
        const QString folder = QString::fromStdString(home.file(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/QUORREL.INI";
        writeBytes(path, OldProfile);
        bool failing = true;
        suite::SystemCalls calls = suite::systemCalls();
        c.breaks(calls, failing);
        Profile profile(path, &calls);
        profile.setPrompter(&prompter);
        prompter.messages.clear();

        // Two failing saves in a row give one message between them.
        EXPECT_FALSE(profile.writeString("Settings", "Timeout", "45"));
        EXPECT_FALSE(profile.writeEntries("Screen", {{"x", QString("5")}, {"y", QString("6")}}));
        EXPECT_EQ(prompter.messages, std::vector<QString>({"file write error\n" + path + "\n" + c.reason}));
        // The old file is unchanged and no temporary file is left beside it.
        EXPECT_EQ(bytesOf(path), OldProfile);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"QUORREL.INI"}));
        // The unsaved Timeout is still served from memory.
        EXPECT_EQ(readTimeout(profile), 45);

        failing = false;
        // A successful save of an unrelated key also writes the Timeout and Screen changes the
        // failed saves left in memory.
        ASSERT_TRUE(profile.writeString("Font", "Face", "Serif"));
        const Profile again(path);
        EXPECT_EQ(again.readInt("Settings", "Timeout", 0), 45);
        EXPECT_EQ(again.readInt("Screen", "y", 0), 6);
        EXPECT_EQ(again.readString("Font", "Face", ""), "Serif");

        // After a save that went well, the next failure is told again.
        failing = true;
        EXPECT_FALSE(profile.writeString("Font", "Face", "Sans"));
        // The first failure after a success is told again, making two messages in all.
        EXPECT_EQ(prompter.messages.size(), 2u);
    }
}

// The filter repaired at the start, before the profile has a prompter of its own: a failed save
// is told through the one readFilter is given.
TEST_F(QuorrelProfileTest, ARepairedFilterThatCannotBeSavedIsTold)
{
    const QString path = QString::fromStdString(home.file("QUORREL.INI"));
    // "0111" is too short, so readFilter repairs it and tries to save the default.
    writeBytes(path, "[Settings]\r\nFilter=0111\r\n");
    suite::SystemCalls calls = suite::systemCalls();
    // Every fsync fails, so the repair cannot be saved.
    calls.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    // No setPrompter call here; the save error reaches the prompter only through readFilter's
    // argument.
    Profile profile(path, &calls);
    EXPECT_EQ(readFilter(profile, prompter), FilterTypeA);
    EXPECT_EQ(prompter.messages, std::vector<QString>({"Setting Filter Codes to Safe Default",
                                                       "file write error\n" + path + "\nInput/output error"}));
    // The failed save leaves the short filter on disk exactly as it was.
    EXPECT_EQ(bytesOf(path), "[Settings]\r\nFilter=0111\r\n");
}

} // namespace
