// Tidyrun start-up: the application, the settings store in the user's config folder, and the
// main window.
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/settings.h"
#include "tidyrun/windows/main_window.h"
#include "tidyrun/windows/prompter.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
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
