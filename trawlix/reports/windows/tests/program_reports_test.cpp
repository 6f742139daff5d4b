// The reports as the program wires them: the automatic reports of a completed run write the HTML
// set, and without a printer the printed documents become PDF files in the report folder, which
// the status panel names.

#include "trawlix/reports/core/tests/report_fixture.h"
#include "testing/gui_test.h"

#include "trawlix/reports/windows/program_reports.h"

namespace reporttest {
namespace {

class ProgramReportsTest : public ReportTestOn<wst::GuiTest> {
protected:
};

TEST_F(ProgramReportsTest, AutomaticReportsWriteTheSetAndPrintToPdfWithoutAPrinter)
{
    addSmallSite();
    ProgramReports reports(*db, prompter, &status, nullptr, "2.0 beta 4");
    if (PrinterTarget().printsToPrinter())
        GTEST_SKIP() << "this machine has a printer";
    TestConfiguration c = db->Config;
    c.HTMLReport = c.PrintedReport = true;
    c.TogetherReport = true;
    c.SortPage = true;
    ASSERT_TRUE(db->CloseDataBase());
    reports.doAutoReports(c);
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_TRUE(exists("index01.htm"));
    EXPECT_TRUE(exists("all01.htm"));
    int pdfs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(reportDir))
        if (entry.path().extension() == ".pdf")
            ++pdfs;
    EXPECT_EQ(pdfs, 2) << "the summary and the detail document";
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back().rfind("Printed reports saved as " + reportDir + "/", 0), 0u)
        << status.texts.back();
    EXPECT_FALSE(db->DBIsOpen());
}

} // namespace
} // namespace reporttest
