/*
 * Tests the progress window Master and the elapsedTimeText function. The fixture builds a new
 * Master for each test with a German locale and destroys it in TearDown. The tests read the
 * window's children by object name: count boxes and setter texts, which must be plain text decoded
 * from the given bytes. They also check that a write opens a closed window, that a close guard can
 * refuse a close, and the colours and fonts. Positions are checked in twips converted by px(), so
 * the layout assertions hold at any screen DPI.
 */
#include "trawlix/shell/master_window.h"

#include "testing/gui_test.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>

#include <cmath>
#include <memory>

namespace trawlix {
namespace {

class MasterTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        // A locale whose short time format is HH:mm and whose numbers have group separators.
        master_ = std::make_unique<Master>(nullptr, QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { master_.reset(); }

    // Records a failure when no label has this name and returns null. text() turns that null into
    // an empty string, so the remaining checks of a test still run.
    QLabel *label(const char *name) const
    {
        auto *found = master_->findChild<QLabel *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char *name) const
    {
        QLabel *found = label(name);
        return found ? found->text() : QString();
    }
    QFrame *frame(const char *name) const
    {
        // Unlike label(), it records nothing when the frame is missing.
        return master_->findChild<QFrame *>(QLatin1String(name));
    }
    int px(double twips) const
    {
        // There are 1440 twips to an inch. At 96 dpi, 765 twips is 765 * 96 / 1440 = 51 px, and
        // 188 twips is 12.53, which lround makes 13.
        return int(std::lround(twips * master_->logicalDpiX() / 1440.0));
    }

    std::unique_ptr<Master> master_;
};

TEST_F(MasterTest, CountsGoToTheirOwnBoxesAsPlainDecimals)
{
    // This value must not survive: after ShowProgressCounts, lblRetry shows the counts' own retry
    // total, which is 0 here, and not 3.
    master_->setRetry(3);
    ProgressCounts counts;
    counts.Left = 1;
    counts.Checked = 2;
    counts.Unique = 3;
    counts.Good = 4;
    counts.Skipped = 5;
    counts.Broken = 6;
    // Above a thousand, so the German locale would insert a group separator if the number were
    // formatted by it.
    counts.Cant = 1234567; // no group separators, whatever the locale
    counts.Warnings = -8;
    // The last two arguments are hours and minutes of elapsed time. With the German HH:mm format,
    // 1 and 5 show "01:05".
    master_->ShowProgressCounts(counts, 1, 5);

    const std::pair<const char *, const char *> expected[] = {
        {"lblLeft", "1"},      {"lblChecked", "2"}, {"lblUnique", "3"},
        {"lblGood", "4"},      {"lblSkipped", "5"}, {"lblBroken", "6"},
        {"lblCant", "1234567"}, {"lblWarn", "-8"},
        {"lblRetry", "0"}, // the retry total replaces the exchange's own count
        {"lblElapsedTime", "01:05"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(text(name), QString::fromLatin1(value)) << name;

    // Zero counts show "0" in every box, not an empty box.
    master_->ShowProgressCounts(ProgressCounts{}, 0, 0);
    for (const char *name : {"lblLeft", "lblChecked", "lblUnique", "lblGood", "lblSkipped",
                             "lblBroken", "lblCant", "lblWarn", "lblRetry"})
        EXPECT_EQ(text(name), QStringLiteral("0")) << name;
    EXPECT_EQ(text("lblElapsedTime"), QStringLiteral("00:00"));
}

// Below 24 hours the locale's short time format is used: German pads the hour, American drops the
// padding and adds AM or PM. From 24 hours on, the hours are shown as they stand with two-digit
// minutes. Out-of-range values are shown raw, so 1:75 stays 1:75 and -1, 5 shows "-1:5" without
// padding.
TEST(ElapsedTimeTextTest, ShortTimeOfDayThenCountingHours)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    struct Case {
        int hours, minutes;
        // A reference is enough because both locales are locals of this test and outlive the loop.
        const QLocale &locale;
        const char *shown;
    };
    const Case cases[] = {
        {0, 0, german, "00:00"},    {1, 5, german, "01:05"},    {23, 59, german, "23:59"},
        {1, 5, american, "1:05 AM"}, {13, 30, american, "1:30 PM"},
        // A day or more: no time of day fits, the hours keep counting.
        {24, 0, german, "24:00"},   {26, 5, american, "26:05"}, {1000, 59, german, "1000:59"},
        // Values no clock produces are shown as they stand.
        {1, 75, german, "1:75"},    {-1, 5, german, "-1:5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(elapsedTimeText(c.hours, c.minutes, c.locale), QString::fromLatin1(c.shown))
            << c.hours << ":" << c.minutes;
}

TEST_F(MasterTest, OutsideTextIsShownAsPlainTextFromItsBytes)
{
    // Bytes that are not valid UTF-8 are read as Windows-1252, so the lone \xe9 byte shows as é.
    // The tag-like and entity-like characters must stay literal.
    master_->setURL("http://h/<b>x</b>?a=1&amp;b\xe9");         // not UTF-8: Windows-1252
    master_->setHost("caf\xc3\xa9.example");                     // UTF-8
    master_->setService("http");
    master_->setHostIP("10.0.0.1");
    master_->setPort("8080");
    master_->setOperation("Get next URL to test");
    master_->setDocProc("Process Document: Bytes Received");
    master_->setStatus("Waiting to Stop");
    master_->setTimer(27);
    // This value does not fit in 32 bits. It must appear in full and without German group
    // separators.
    master_->setBytesCount(5000000000LL);
    master_->repaintNow(); // paints the written labels while open; must not disturb them

    EXPECT_EQ(text("lblURL"), QString::fromUtf8("http://h/<b>x</b>?a=1&amp;b\u00e9"));
    EXPECT_EQ(label("lblURL")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("lblHost"), QString::fromUtf8("caf\u00e9.example"));
    EXPECT_EQ(text("lblService"), QStringLiteral("http"));
    EXPECT_EQ(text("lblHostIP"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(text("lblPort"), QStringLiteral("8080"));
    EXPECT_EQ(text("lblOperation"), QStringLiteral("Get next URL to test"));
    EXPECT_EQ(text("lblDocProc"), QStringLiteral("Process Document: Bytes Received"));
    EXPECT_EQ(text("lblStatus"), QStringLiteral("Waiting to Stop"));
    EXPECT_EQ(text("lblTimer"), QStringLiteral("27"));
    EXPECT_EQ(text("lblBytesCount"), QStringLiteral("5000000000"));
    // Every label of the window, not only those written above, must use plain text, so no outside
    // text can be taken as markup.
    for (QLabel *each : master_->findChildren<QLabel *>())
        EXPECT_EQ(each->textFormat(), Qt::PlainText) << each->objectName().toStdString();

    // Clearing the byte count or setting an empty service leaves the label empty, not "0".
    master_->clearBytesCount();
    master_->setService("");
    EXPECT_EQ(text("lblBytesCount"), QString());
    EXPECT_EQ(text("lblService"), QString());

    master_->setCaption("Site \xe9 test");
    EXPECT_EQ(master_->windowTitle(), QString::fromUtf8("Site \u00e9 test"));
}

TEST_F(MasterTest, StartsWithItsDesignTexts)
{
    EXPECT_EQ(master_->windowTitle(), QStringLiteral("Trawlix Link Test"));
    EXPECT_EQ(text("lblDocProc"), QStringLiteral("No Document in Process"));
    // A test that never ran shows the number of starting URLs in the Left box only.
    master_->setLeft(4);
    EXPECT_EQ(text("lblLeft"), QStringLiteral("4"));
    // Setting only the Left count leaves the other count boxes at their empty design text.
    EXPECT_EQ(text("lblChecked"), QString());
}

TEST_F(MasterTest, AWriteWhileClosedOpensTheWindow)
{
    int closed = 0;
    QObject::connect(master_.get(), &Master::closed, [&] { ++closed; });
    EXPECT_FALSE(master_->isVisible());
    // Any write to a hidden window shows it, maximized. The closed signal fires once for each
    // accepted close.
    master_->ShowProgressCounts(ProgressCounts{}, 0, 0);
    EXPECT_TRUE(master_->isVisible());
    EXPECT_TRUE(master_->isMaximized());

    EXPECT_TRUE(master_->close());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(master_->isVisible());
    master_->setStatus("Stopped");
    EXPECT_TRUE(master_->isVisible());
    EXPECT_EQ(text("lblStatus"), QStringLiteral("Stopped"));

    // A main window that holds the progress window opens it its own way.
    master_->close();
    int opened = 0;
    // When an open handler is set, a write to a hidden window calls it instead of showing the
    // window itself. Because this handler shows the window, the second setOperation finds it open
    // and does not call it again.
    master_->setOpenHandler([&] {
        ++opened;
        master_->show();
    });
    master_->setOperation("Continue");
    master_->setOperation("Get next URL to test"); // already open: no second opening
    EXPECT_EQ(opened, 1);
}

TEST_F(MasterTest, CloseGuardCanRefuseTheClose)
{
    int closed = 0;
    QObject::connect(master_.get(), &Master::closed, [&] { ++closed; });
    bool running = true;
    int asked = 0;
    // The guard is asked on every close. A false answer keeps the window visible and does not emit
    // closed, so asked reaches 2 while closed reaches 1.
    master_->setCloseGuard([&] {
        ++asked;
        return !running;
    });
    master_->show();
    EXPECT_FALSE(master_->close());
    EXPECT_TRUE(master_->isVisible());
    EXPECT_EQ(closed, 0);
    running = false;
    EXPECT_TRUE(master_->close());
    EXPECT_FALSE(master_->isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(asked, 2);
}

TEST_F(MasterTest, OperationBoldToggles)
{
    EXPECT_FALSE(label("lblOperation")->font().bold());
    master_->toggleOperationBold();
    EXPECT_TRUE(label("lblOperation")->font().bold());
    master_->toggleOperationBold();
    EXPECT_FALSE(label("lblOperation")->font().bold());
    // setOperationBold sets the state outright rather than flipping it, so true followed by false
    // ends in normal weight.
    master_->setOperationBold(true);
    master_->setOperationBold(false);
    EXPECT_FALSE(label("lblOperation")->font().bold());
}

TEST_F(MasterTest, ColoursFollowTheLook)
{
    for (const char *name : {"lblOperation", "lblTimer", "lblRetry", "lblElapsedTime"})
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), QColor(Qt::red)) << name;
    QLabel *status = label("lblStatus");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(status->font().bold());
    EXPECT_TRUE(status->wordWrap());
    for (const char *name : {"lblLeft", "lblGood", "lblWarn"}) {
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), QColor(Qt::black)) << name;
        EXPECT_EQ(label(name)->palette().color(QPalette::Window), QColor(Qt::white)) << name;
    }
}

TEST_F(MasterTest, CountBoxesAreSpacedEvenlyInScreenOrder)
{
    // The boxes are listed in left-to-right screen order, which differs from the order of the
    // fields in ProgressCounts: Skipped comes before Good.
    const char *screenOrder[] = {"lblLeft",   "lblChecked", "lblUnique", "lblSkipped",
                                 "lblGood",   "lblBroken",  "lblCant",   "lblWarn"};
    // 7815 twips wide, eight boxes of 765: nine gaps of 188 twips.
    for (int i = 0; i < 8; ++i) {
        QLabel *box = label(screenOrder[i]);
        // (7815 - 8 * 765) / 9 = 188.3 twips per gap. Box i starts at 188 + i * 953 twips, so the
        // last box starts at 6859.
        EXPECT_EQ(box->x(), px(188 + i * (765 + 188))) << screenOrder[i];
        EXPECT_EQ(box->y(), px(540));
        EXPECT_EQ(box->width(), px(765));
    }
    EXPECT_EQ(frame("SSFrame3")->width(), px(7815));
}

TEST_F(MasterTest, ResizeKeepsTheMinimumAndSpreadsTheFrames)
{
    EXPECT_EQ(master_->minimumSize(), QSize(px(8100), px(5115)));
    // A resize below the minimum is clamped to 8100 by 5115 twips.
    master_->resize(10, 10);
    EXPECT_EQ(master_->size(), QSize(px(8100), px(5115)));
    master_->show();

    // At the minimum height the vertical gap is 94 twips (375 / 4, rounded).
    QFrame *f1 = frame("SSFrame1");
    QFrame *f2 = frame("SSFrame2");
    QFrame *f3 = frame("SSFrame3");
    EXPECT_EQ(f1->y(), px(94));
    EXPECT_EQ(f2->y(), px(94 + 1575 + 94));
    EXPECT_EQ(f3->y(), px(94 + 1575 + 94 + 1635 + 94));

    // Wider and taller: the URL frame stretches, the URL parts stay centred as a group, the
    // other frames stay centred and the gaps grow.
    master_->resize(px(12000), px(7140));
    const int frameWidth = 12000 - 285;
    // At 12000 twips wide the frame is 11715 wide. The 6735-twip group of URL parts therefore
    // starts at (11715 - 6735) / 2 = 2490.
    const int groupLeft = (frameWidth - 6735) / 2;
    EXPECT_EQ(f1->width(), px(frameWidth));
    EXPECT_EQ(label("lblURL")->width(), px(frameWidth - 780));
    EXPECT_EQ(label("lblService")->x(), px(groupLeft));
    EXPECT_EQ(label("lblHost")->x(), px(groupLeft + 1200));
    EXPECT_EQ(label("lblHostIP")->x(), px(groupLeft + 1200 + 2880));
    EXPECT_EQ(label("lblPort")->x(), px(groupLeft + 1200 + 2880 + 1740));
    EXPECT_EQ(f2->width(), px(7815));
    // Using integer twips, (12000 - 7815) / 2 - 80 = 2092 - 80 = 2012.
    EXPECT_EQ(f2->x(), px((12000 - 7815) / 2 - 80));
    EXPECT_EQ(f3->x(), f2->x());
    // The spare height is split into four gaps: (7140 - 4740) / 4 = 600 twips. The same split at
    // the minimum height, 5115, gives 375 / 4, rounded to 94.
    const int gap = (7140 - 4740) / 4;
    EXPECT_EQ(f1->y(), px(gap));
    // The third frame sits below three gaps and the first two frames: 3 * 600 + 1575 + 1635 = 5010
    // twips.
    EXPECT_EQ(f3->y(), px(3 * gap + 1575 + 1635));
}

} // namespace
} // namespace trawlix
