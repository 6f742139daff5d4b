// Tidyrun start-up: the display check, the application, the settings store in the user's
// config folder, and the main window.
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/settings.h"
#include "tidyrun/display_check.h"
#include "tidyrun/windows/main_window.h"
#include "tidyrun/windows/prompter.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char **argv)
{
    // Tidyrun is its windows: without a display it says so and ends, before Qt would abort.
    if (!tidyrun::displayAvailable(argc, argv)) {
        std::fputs("Tidyrun needs a display (DISPLAY or WAYLAND_DISPLAY).\n", stderr);
        return 1;
    }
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
