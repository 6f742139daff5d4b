#include "tidyrun/core/settings.h"
#include "site_fixture.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

namespace tidyrun {
namespace {

using test::readFile;

TEST(Settings, AnEmptyStoreReadsTheDefaults)
{
    wst::TempHome home;
    const StoredSettings s = SettingsStore(SettingsStore::defaultPath()).load();
    EXPECT_TRUE(s.dumpToDifferent);
    EXPECT_FALSE(s.dumpToDefault);
    EXPECT_TRUE(s.webShow);
    EXPECT_FALSE(s.wav || s.mid || s.ra || s.avi || s.mov || s.mpg || s.shtml || s.noWeb || s.noMisc);
    EXPECT_EQ(s.sliderHtml, 0);
    EXPECT_EQ(s.totals.cpuSeconds, 0);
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
    EXPECT_EQ(back.userSiteUrl, "http://www.example.org/site/");
    EXPECT_EQ(back.htmlFolder, "/srv/www/site");
    EXPECT_EQ(back.gifJpegFolder, "/srv/www/images");
    EXPECT_EQ(back.dumpFolder, "/srv/dump/Dumped");
    EXPECT_EQ(back.totals.missingImages, 7);
    EXPECT_EQ(back.totals.htmlFiles, 1);
    EXPECT_EQ(store.shtmlValue(), 1);
    // Stored as text the way the options were: boxes "0"/"1", option buttons "True"/"False".
    const std::string file = readFile(store.path().toStdString());
    EXPECT_NE(file.find("[Quillmere]"), std::string::npos);
    EXPECT_NE(file.find("Dump%20to%20Default=True"), std::string::npos);
    EXPECT_NE(file.find("Dump%20to%20Different=False"), std::string::npos);
    EXPECT_NE(file.find("Midi=1"), std::string::npos);
    EXPECT_NE(file.find("Web%20Show=0"), std::string::npos);
}

TEST(Settings, OptionButtonsReadNumbersAsBooleans)
{
    test::TempFolder t;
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

} // namespace
} // namespace tidyrun
