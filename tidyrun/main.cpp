// Tidyrun start-up: the suite's process set-up and display check, the application, the settings
// store in the user's config folder, and the main window.
#include "suite/display_check.h"
#include "suite/process_setup.h"
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/settings.h"
#include "tidyrun/windows/main_window.h"
#include "tidyrun/windows/prompter.h"

#include <QApplication>
#include <QIcon>

namespace {

const char *const NeedsDisplayLine = "Tidyrun needs a display (DISPLAY or WAYLAND_DISPLAY).";

} // namespace

int main(int argc, char **argv)
{
    // First of all: a write past the file-size limit fails with EFBIG and the move or the
    // journal says so, instead of the signal ending the program in the middle of a move.
    suite::setUpProcess();
    // Tidyrun is its windows: without a display it says so and ends, before Qt would abort.
    if (const auto status = suite::settleDisplay(argc, argv, [] { return false; }, NeedsDisplayLine))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidyrun"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tidyrun.png")));
    tidyrun::SettingsStore store(tidyrun::SettingsStore::defaultPath());
    tidyrun::QtPrompter prompter;
    tidyrun::FileOps files;
    tidyrun::MainWindow window(store, prompter, files);
    prompter.setParent(&window);
    window.show();
    return app.exec();
}
