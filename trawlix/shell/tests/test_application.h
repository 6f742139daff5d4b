#pragma once
// The application object of one widget test.

#include <QApplication>

#include <memory>

namespace shelltest {

// A QApplication owned by the test, unless the program already has an application object.
// The test destroys it after everything else of its own (fonts and other caches go with it).
inline std::unique_ptr<QApplication> makeApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    // Qt keeps references to argc and argv for the application's lifetime.
    static int argc = 1;
    static char name[] = "trawlix_shell_tests";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace shelltest
