// The reports as the program wires them: the automatic reports of a completed run write the HTML
// set, and without a printer the printed documents become PDF files in the report folder, which
// the status panel names.

#include "trawlix/reports/core/tests/report_fixture.h"
#include "testing/gui_test.h"

#include "trawlix/reports/windows/program_reports.h"

#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace reporttest {
namespace {

class ProgramReportsTest : public ReportTestOn<wst::GuiTest> {
protected:
};

TEST_F(ProgramReportsTest, AutomaticReportsWriteTheSetAndPrintToPdfWithoutAPrinter)
{
    addSmallSite();
    ProgramReports reports(*db, prompter, &status, nullptr, nullptr, "2.0 beta 4");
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

// Printed reports asked for in the selector on a machine without a printer, the printer dialog
// accepted as it opens: PDF files in the report folder, and the status panel says where until
// something else is written there.
TEST_F(ProgramReportsTest, PrintedReportsWithoutAPrinterGoToTheReportFolderAndSaySo)
{
    addSmallSite();
    PrinterTarget printer;
    printer.printer().setOutputFormat(QPrinter::PdfFormat);
    printer.printer().setOutputFileName(QString());
    ReportRunner reports({*db, prompter, &status, nullptr, &printer, "2.0 beta 4"});
    RunnerReportRequests requests(reports);
    OnScreenReportHost onScreen(*db, prompter, nullptr);
    ReportSelectorOutside out{*db, prompter, requests, printer, onScreen, &status, nullptr, {}, {}, {}};
    const QString dialogDefault = QString::fromStdString(home.file("print.pdf"));
    out.printerDialog = [&](QPrinter &p, QWidget *) {
        if (p.outputFileName().isEmpty())
            p.setOutputFileName(dialogDefault); // what the dialog would fill in itself
        return true;
    };
    Report selector(out);
    selector.presetFrom(db->Config);
    selector.optPrinted->click();
    selector.cmdOK->click();

    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    std::vector<std::string> pdfs;
    for (const auto &entry : std::filesystem::directory_iterator(reportDir))
        if (entry.path().extension() == ".pdf")
            pdfs.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(pdfs.begin(), pdfs.end(),
                            [](const std::string &name) {
                                return name.rfind("test-result-summary-", 0) == 0;
                            }),
              1)
        << pdfs.size() << " files";
    for (const auto &entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back().rfind("Printed reports saved as " + reportDir + "/", 0), 0u)
        << status.texts.back();
}

} // namespace
} // namespace reporttest
