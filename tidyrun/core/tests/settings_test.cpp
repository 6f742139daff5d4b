/*
 * Tests for SettingsStore, which keeps the program's options and running totals in an INI file
 * under a [Quillmere] group. Each test gives the store its own temporary home or folder. The tests
 * cover defaults on an empty store, a full save and load round trip, and numbers read as booleans.
 * They also cover totals summed over runs with loadTotals, addRun and saveTotals, and text values
 * that must read the same to QSettings. Other tests check that lines the store does not own are
 * kept byte for byte, and that injected system-call failures leave the old file untouched.
 */
#include "tidyrun/core/settings.h"
#include "site_fixture.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

#include <cerrno>
#include <functional>
#include <unistd.h>

namespace tidyrun {
namespace {

using test::readFile;

TEST(Settings, AnEmptyStoreReadsTheDefaults)
{
    // Held for the whole test, so the default path taken on the next line points inside this
    // temporary home.
    wst::TempHome home;
    const StoredSettings s = SettingsStore(SettingsStore::defaultPath()).load();
    EXPECT_TRUE(s.dumpToDifferent);
    EXPECT_FALSE(s.dumpToDefault);
    EXPECT_TRUE(s.webShow);
    EXPECT_FALSE(s.wav || s.mid || s.ra || s.avi || s.mov || s.mpg || s.shtml || s.noWeb || s.noMisc);
    EXPECT_EQ(s.sliderHtml, 0);
    EXPECT_EQ(s.totals.cpuSeconds, 0);
    // Folder options default to a single blank, not to an empty string.
    EXPECT_EQ(s.htmlFolder, " ");
    EXPECT_EQ(s.gifJpegFolder, " ");
    EXPECT_EQ(s.dumpFolder, " ");
}

TEST(Settings, RoundTripInTheUsersConfigFolder)
{
    wst::TempHome home;
    SettingsStore store(SettingsStore::defaultPath());
    EXPECT_EQ(store.path(), QString::fromStdString(home.file(".config/Tidyrun/Tidyrun.ini")));
    StoredSettings s;
    s.shtml = s.mid = s.mpg = s.sper2 = true;
    // 3000000000 is past the 32-bit int range, so reading it back shows the slider is kept as a
    // 64-bit value.
    s.sliderHtml = 3000000000LL;
    s.sliderImages = 12;
    s.dumpToDefault = true;
    s.dumpToDifferent = false;
    s.noAudio = true;
    s.webShow = false;
    s.userSiteUrl = "http://www.example.org/site";
    s.htmlFolder = "/srv/www/site";
    s.gifJpegFolder = "/srv/www/images";
    s.dumpFolder = "/srv/dump/Dumped";
    // The totals fields run htmlFiles, dumpedHtml, missingHtml, cpuSeconds, imageFiles,
    // dumpedImages, missingImages, so 1 lands in htmlFiles and 7 in missingImages.
    s.totals = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(store.save(s));
    const StoredSettings back = store.load();
    EXPECT_TRUE(back.shtml && back.mid && back.mpg && back.sper2);
    EXPECT_FALSE(back.wav || back.ra || back.avi || back.mov || back.sper1 || back.sper3);
    EXPECT_EQ(back.sliderHtml, 3000000000LL);
    EXPECT_EQ(back.sliderImages, 12);
    EXPECT_TRUE(back.dumpToDefault);
    EXPECT_FALSE(back.dumpToDifferent);
    EXPECT_TRUE(back.noAudio);
    EXPECT_FALSE(back.noMedia);
    EXPECT_FALSE(back.webShow);
    // The URL was saved without a trailing slash and reads back with one.
    EXPECT_EQ(back.userSiteUrl, "http://www.example.org/site/");
    EXPECT_EQ(back.htmlFolder, "/srv/www/site");
    EXPECT_EQ(back.gifJpegFolder, "/srv/www/images");
    EXPECT_EQ(back.dumpFolder, "/srv/dump/Dumped");
    EXPECT_EQ(back.totals.missingImages, 7);
    EXPECT_EQ(back.totals.htmlFiles, 1);
    EXPECT_EQ(store.shtmlValue(), 1);
    // Stored as text the way the options were: boxes "0"/"1", option buttons "True"/"False".
    const std::string file = readFile(store.path().toStdString());
    // Keys sit in the [Quillmere] group with their blanks written as %20, as QSettings encodes INI
    // keys.
    EXPECT_NE(file.find("[Quillmere]"), std::string::npos);
    EXPECT_NE(file.find("Dump%20to%20Default=True"), std::string::npos);
    EXPECT_NE(file.find("Dump%20to%20Different=False"), std::string::npos);
    EXPECT_NE(file.find("Midi=1"), std::string::npos);
    EXPECT_NE(file.find("Web%20Show=0"), std::string::npos);
}

TEST(Settings, OptionButtonsReadNumbersAsBooleans)
{
    test::TempFolder t;
    // Option buttons written as 1/0 still read as booleans, and a cpu total of "abc" that is not a
    // number reads as 0.
    const QString path = QString::fromStdString(t.write("Tidyrun.ini",
        "[Quillmere]\nDump%20to%20Default=1\nDump%20to%20Different=0\nlblcpu=abc\nWav=1\n"));
    const StoredSettings s = SettingsStore(path).load();
    EXPECT_TRUE(s.dumpToDefault);
    EXPECT_FALSE(s.dumpToDifferent);
    EXPECT_EQ(s.totals.cpuSeconds, 0);
    EXPECT_TRUE(s.wav);
}

TEST(Settings, TotalsGrowOverTwoRuns)
{
    wst::TempHome home;
    SettingsStore store(SettingsStore::defaultPath());
    const Totals run1{10, 2, 1, 3, 40, 5, 2};
    const Totals run2{5, 1, 0, 2, 60, 0, 1};
    // Each run loads the stored totals, adds its own and saves them. For example, htmlFiles goes
    // 0+10=10, then 10+5=15, and imageFiles goes 40+60=100.
    ASSERT_TRUE(store.saveTotals(addRun(store.loadTotals(), run1)));
    ASSERT_TRUE(store.saveTotals(addRun(store.loadTotals(), run2)));
    const Totals t = store.loadTotals();
    EXPECT_EQ(t.htmlFiles, 15);
    EXPECT_EQ(t.dumpedHtml, 3);
    EXPECT_EQ(t.missingHtml, 1);
    EXPECT_EQ(t.cpuSeconds, 5);
    EXPECT_EQ(t.imageFiles, 100);
    EXPECT_EQ(t.dumpedImages, 5);
    EXPECT_EQ(t.missingImages, 3);
    // The other settings are left as they were.
    EXPECT_TRUE(store.load().webShow);
}

// Texts that need the file's quoting and escapes: each one written by the program before (through
// the general settings class) loads as it was, and each one saved now reads back the same there.
const QString TrickyTexts[] = {
    " ",
    "",
    "/srv/www/a, b; c=d",
    "  blanks at both ends  ",
    "/srv/d\u00fcmp/\u6587\u4ef6",
    "quote \" and backslash \\ and tab\tand line\nend",
    "\x01" "after a control 1f",
    "@home",
    "@@twice",
    "#not a comment",
};

TEST(Settings, TextsWrittenByTheGeneralSettingsClassLoadAndSaveBack)
{
    test::TempFolder t;
    const QString path = QString::fromStdString(t.path() + "/Tidyrun.ini");
    for (const QString &value : TrickyTexts) {
        SCOPED_TRACE(value.toStdString());
        // Each value starts from no file, so nothing from the previous value can make a check
        // pass.
        QFile::remove(path);
        {
            QSettings old(path, QSettings::IniFormat);
            old.beginGroup("Quillmere");
            old.setValue("HTML Folder", value);
            old.setValue("Dump to Default", "True");
            old.endGroup();
            // A key in a group the store does not own must still be there after the store's save.
            old.setValue("Other Group/Kept Key", value);
        }
        SettingsStore store(path);
        StoredSettings s = store.load();
        EXPECT_EQ(s.htmlFolder, value);
        EXPECT_TRUE(s.dumpToDefault);

        s.dumpFolder = value;
        // The stored URL gains a trailing slash, so the value is given one already. The check
        // below then expects exactly value + "/".
        s.userSiteUrl = value + "/";
        ASSERT_TRUE(store.save(s));
        EXPECT_EQ(store.load().dumpFolder, value);
        // Reading with QSettings shows that the store's quoting and escapes are ones QSettings
        // parses back to the same text.
        const QSettings back(path, QSettings::IniFormat);
        ASSERT_EQ(back.status(), QSettings::NoError);
        EXPECT_EQ(back.value("Quillmere/Dump Folder").toString(), value);
        EXPECT_EQ(back.value("Quillmere/HTML Folder").toString(), value);
        EXPECT_EQ(back.value("Quillmere/User Site URL").toString(), value + "/");
        EXPECT_EQ(back.value("Quillmere/Dump to Default").toString(), "True");
        EXPECT_EQ(back.value("Other Group/Kept Key").toString(), value);
    }
}

// A whole settings file as the program wrote it before, totals included: it loads, and a save of
// the totals leaves its other lines byte for byte.
TEST(Settings, AnOldSettingsFileLoadsAndKeepsItsOtherLines)
{
    test::TempFolder t;
    // The keys are in sorted order and two values are quoted, so an exact byte comparison after
    // the save would catch any rewrite of these lines.
    const std::string head = "[Quillmere]\nAvi=0\nDo%20Not%20Dump%20Audio=1\nDump%20Folder=/srv/dump/Dumped\n"
                             "Dump%20to%20Default=False\nDump%20to%20Different=True\n"
                             "GifJpeg%20Folder=\" \"\nHTML%20Files=3000000000\nHTML%20Folder=\"/srv/a, b\"\n"
                             "User%20Site%20URL=http://www.example.org/\nWeb%20Show=0\n";
    // From the totals below, lblf holds htmlFiles, lbli holds imageFiles and lblcpu holds
    // cpuSeconds.
    const std::string totals = "lblcpu=7\nlblf=12\nlblfd=1\nlblfm=2\nlbli=30\nlblid=3\nlblim=4\n";
    const QString path = QString::fromStdString(t.write("Tidyrun.ini", head + totals));
    SettingsStore store(path);
    const StoredSettings s = store.load();
    EXPECT_TRUE(s.noAudio);
    EXPECT_FALSE(s.dumpToDefault);
    EXPECT_FALSE(s.webShow);
    EXPECT_EQ(s.sliderHtml, 3000000000LL);
    EXPECT_EQ(s.gifJpegFolder, " ");
    EXPECT_EQ(s.htmlFolder, "/srv/a, b");
    EXPECT_EQ(s.dumpFolder, "/srv/dump/Dumped");
    EXPECT_EQ(s.totals.htmlFiles, 12);
    EXPECT_EQ(s.totals.cpuSeconds, 7);

    ASSERT_TRUE(store.saveTotals(addRun(s.totals, Totals{1, 0, 0, 1, 0, 0, 0})));
    // Only the two totals that changed differ: lblcpu 7+1=8 and lblf 12+1=13. Every other byte
    // stays as it was.
    EXPECT_EQ(readFile(path.toStdString()),
              head + "lblcpu=8\nlblf=13\nlblfd=1\nlblfm=2\nlbli=30\nlblid=3\nlblim=4\n");
}

// A save that fails at any step says why, and the old file stays byte for byte with nothing
// beside it.
TEST(Settings, AFailedSaveSaysWhyAndLeavesTheOldFile)
{
    struct Case {
        const char *name;
        std::function<void(suite::SystemCalls &)> breaks;
        QString reason;
    };
    // Builds a breaker that swaps in a write call which sets errno and reports failure, so the
    // save fails on its first write.
    const auto failingWrite = [](int error) {
        return [error](suite::SystemCalls &c) {
            c.write = [error](int, const void *, size_t) -> ssize_t {
                errno = error;
                return -1;
            };
        };
    };
    // Each expected reason is the system's message text for the errno that the case injects.
    const std::vector<Case> cases = {
        {"a full disk", failingWrite(ENOSPC), "No space left on device"},
        {"the file-size limit", failingWrite(EFBIG), "File too large"},
        {"a failed sync", [](suite::SystemCalls &c) {
             c.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }, "Input/output error"},
        {"a refused rename", [](suite::SystemCalls &c) {
             c.rename = [](const char *, const char *) {
                 errno = EACCES;
                 return -1;
             };
         }, "Permission denied"},
    };
    test::TempFolder t;
    // The comment line and the extra key must survive unchanged, so a failed save cannot have
    // rewritten the file in any form.
    const std::string old = "; kept as it is\n[Quillmere]\nWav=1\nlblf=5\n";
    const QString path = QString::fromStdString(t.write("Tidyrun.ini", old));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy of the real calls for each case, so a breaker from an earlier case does not
        // carry over.
        suite::SystemCalls calls = suite::systemCalls();
        c.breaks(calls);
        const SettingsStore store(path, &calls);
        StoredSettings s = store.load();
        // The value is changed so that the save has real content to write.
        s.wav = false;
        const suite::FileWrite saved = store.save(s);
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.reason, c.reason);
        // saveTotals takes the same write path, so it fails with the same reason.
        const suite::FileWrite totals = store.saveTotals(Totals{9, 9, 9, 9, 9, 9, 9});
        EXPECT_FALSE(totals);
        EXPECT_EQ(totals.reason, c.reason);
        EXPECT_EQ(readFile(path.toStdString()), old);
        // Hidden files are listed too, so a temporary file left beside the settings file would
        // make this check fail.
        EXPECT_EQ(QDir(QString::fromStdString(t.path())).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Tidyrun.ini"}));
    }
}

} // namespace
} // namespace tidyrun
