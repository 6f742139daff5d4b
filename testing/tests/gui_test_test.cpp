// The base of the widget tests.
#include "testing/gui_test.h"
#include "testing/qt_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

// A test that asks only for a core application before any widget test has run (ctest runs it
// alone) still gets the QApplication that the program's widget tests need.
TEST(GuiApplicationTest, CoreApplicationAskedForFirstIsAQApplication)
{
    EXPECT_NE(qobject_cast<QApplication *>(&wst::ensureCoreApplication()), nullptr);
}

class GuiTestBaseTest : public wst::GuiTest {};

TEST_F(GuiTestBaseTest, WidgetsShowOffscreenWithTheHomeInATemporaryFolder)
{
    const char *homeVariable = std::getenv("HOME");
    ASSERT_NE(homeVariable, nullptr);
    EXPECT_EQ(std::string(homeVariable), home().path().string());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_TRUE(data.startsWith(QString::fromStdString(home().path().string()))) << data.toStdString();

    QWidget window;
    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(&app(), qApp);
}

} // namespace
