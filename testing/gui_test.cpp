#include "testing/gui_test.h"

#include <QApplication>

#include <cstdlib>

namespace wst {

QApplication *ensureGuiApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance()) {
        auto *gui = qobject_cast<QApplication *>(existing);
        if (!gui)
            ADD_FAILURE() << "widget tests need a QApplication, but a core application was made first";
        return gui;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0); // keeps a value that is set
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "wst-gui-test";
    static char *argv[] = {name, nullptr};
    // Deliberately never destroyed: tearing Qt down during static destruction is not safe.
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

namespace {

// Makes the QApplication before the first test of a program that has widget tests, so that a
// test which only needs a core application cannot make one of the wrong kind first.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ensureGuiApplication(); }
};

// Linked into every program that uses GuiTest, since GuiTest's members live in this file.
[[maybe_unused]] ::testing::Environment *const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

GuiTest::GuiTest()
    : app_(ensureGuiApplication())
{
    if (!app_)
        std::abort(); // ensureGuiApplication has said why
}

GuiTest::~GuiTest()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace wst
