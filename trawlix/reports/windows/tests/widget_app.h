#pragma once
// The QApplication that widget tests need. A test suite makes it in SetUpTestSuite and ends it
// in TearDownTestSuite: ending it lets Qt release the font caches it keeps, which the leak
// checker would otherwise report.

#include <QApplication>

#include <memory>

namespace reporttest {

class WidgetApp {
public:
    static void start()
    {
        if (!QCoreApplication::instance())
            app() = std::make_unique<QApplication>(argc_, argv_);
    }
    static void stop() { app().reset(); }

private:
    static std::unique_ptr<QApplication> &app()
    {
        static std::unique_ptr<QApplication> instance;
        return instance;
    }
    inline static int argc_ = 1;
    inline static char name_[] = "trawlix_reports_tests";
    inline static char *argv_[] = {name_, nullptr};
};

} // namespace reporttest
