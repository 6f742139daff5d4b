#pragma once
// The base of the widget tests. The test program gets one QApplication before its first test
// runs, whatever kind of test comes first, so a later call of ensureCoreApplication() finds it; it
// lives until the program ends. Each test gets a temporary home (HOME and the XDG folders), and
// its posted deletions are carried out when it ends.
//
// Widget tests run on Qt's offscreen platform unless QT_QPA_PLATFORM names another one.

#include "testing/temp_home.h"

#include <gtest/gtest.h>

class QApplication;

namespace wst {

// Answers the program's QApplication, creating it when there is no application object yet.
// Fails the current test when a QCoreApplication was made first (widgets cannot work then).
QApplication *ensureGuiApplication();

class GuiTest : public ::testing::Test {
protected:
    GuiTest();
    ~GuiTest() override;

    QApplication &app() { return *app_; }
    const TempHome &home() const { return home_; }

private:
    QApplication *app_;
    TempHome home_;
};

} // namespace wst
