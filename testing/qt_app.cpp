#include "testing/qt_app.h"

#include <QCoreApplication>

namespace wst {

QCoreApplication &ensureCoreApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return *existing;
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "wst-test";
    static char *argv[] = {name, nullptr};
    // Deliberately never destroyed: tearing Qt down during static destruction is not safe.
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

} // namespace wst
