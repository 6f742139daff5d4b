// Where printed documents go without a printer: PDF files in the report folder (or beside the
// file chosen in the printer dialog), written whole and renamed into place.
#include "trawlix/reports/windows/printer_target.h"
#include "trawlix/reports/core/printed_report.h"
#include "testing/small_disk.h"
#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "testing/gui_test.h"
#include "suite/durable_write.h"
#include "suite/system_calls.h"

#include <gtest/gtest.h>

#include <QPrinter>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace reporttest {
namespace {

using namespace trawlix;

class PrinterTargetTest : public wst::GuiTest {
protected:

    void SetUp() override
    {
        target = std::make_unique<PrinterTarget>();
        target->printer().setOutputFormat(QPrinter::PdfFormat); // as on a machine without printers
        target->printer().setOutputFileName(QString());
        target->setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(15, 30, 0)); });
        target->setSavedNotice([this](const std::string &path) { notices.push_back(path); });
        folder = home.file("reports");
        std::filesystem::create_directories(folder);
        report = std::make_unique<PrintedReport>(prompter, *target, testName, "2.0 beta 4");
    }

    bool printOne(const std::string &title)
    {
        if (!report->StartPrintedReport(title, ""))
            return false;
        PrintLines block{{"N", "0", "Total links checked: 3", false}};
        return report->PrintLineBlock(block) && report->EndPrintedReport();
    }

    static std::string readAll(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    wst::TempHome home;
    wst::RecordingPrompter prompter;
    std::string testName = "Example";
    std::string folder;
    std::unique_ptr<PrinterTarget> target;
    std::unique_ptr<PrintedReport> report;
    std::vector<std::string> notices;
};

TEST_F(PrinterTargetTest, WithoutAPrinterEachDocumentIsAPdfInTheReportFolder)
{
    EXPECT_FALSE(target->printsToPrinter());
    target->setReportFolder(folder);
    ASSERT_TRUE(printOne("Test Result Summary")) << prompter.lastText();
    ASSERT_TRUE(printOne("Detail - Sorted by Page URL"));
    ASSERT_TRUE(printOne("Test Result Summary")); // started in the same second
    EXPECT_EQ(files(), (std::vector<std::string>{
                           "detail-sorted-by-page-url-2024-05-01-153000.pdf",
                           "test-result-summary-2024-05-01-153000-2.pdf",
                           "test-result-summary-2024-05-01-153000.pdf"}));
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], folder + "/test-result-summary-2024-05-01-153000.pdf");
    EXPECT_EQ(target->savedFiles(), notices);
    std::ifstream in(notices[0], std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // One page: the page break after the last footing adds no empty page.
    size_t pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1)) {
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    }
    EXPECT_EQ(pages, 1u);

    // A document to which nothing was printed leaves no file.
    ASSERT_TRUE(report->StartPrintedReport("Empty", ""));
    ASSERT_TRUE(report->EndPrintedReport());
    EXPECT_EQ(files().size(), 3u);
    EXPECT_TRUE(prompter.boxes().empty());
}

// A PDF is put in place only once its bytes are on the disk. On a truly full disk a small one
// (below the 16 KB that Qt's buffer keeps) is reported not printed, and the old file stays.
TEST_F(PrinterTargetTest, APdfTheFullDiskRefusesIsReportedAndTheOldFileStays)
{
    wst::SmallDisk disk(512 * 1024);
    SKIP_WITHOUT_SMALL_DISK(disk);
    folder = disk.path().string();
    target->printer().setOutputFileName(QString::fromStdString(folder + "/site.pdf"));
    ASSERT_TRUE(printOne("Test Result Summary")) << prompter.lastText();
    const std::string pdf = folder + "/site-test-result-summary.pdf";
    const std::string before = readAll(pdf);
    ASSERT_LT(before.size(), 16u * 1024) << "the case of a PDF that fits in the buffer";
    disk.fill();
    notices.clear();

    EXPECT_FALSE(printOne("Test Result Summary"));
    EXPECT_EQ(prompter.lastText(),
              "Printer error terminating printing: 482 No space left on device");
    EXPECT_TRUE(notices.empty()) << "reported saved";
    EXPECT_EQ(readAll(pdf), before);
    EXPECT_EQ(files(), (std::vector<std::string>{".filler", "site-test-result-summary.pdf"}));
}

// The document took its place but the folder's sync failed: it is not reported saved, and the
// failure says where the whole document is rather than that nothing was written.
TEST_F(PrinterTargetTest, APdfInPlaceWhoseFolderSyncFailedIsReportedAsNotConfirmed)
{
    suite::SystemCalls calls = suite::systemCalls();
    calls.fsync = [](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    target->setFileCalls(&calls);
    target->setReportFolder(folder);

    EXPECT_FALSE(printOne("Test Result Summary"));
    const std::string pdf = folder + "/test-result-summary-2024-05-01-153000.pdf";
    EXPECT_EQ(prompter.lastText(), "Printer error terminating printing: 482 The document was "
                                   "written as " + pdf + " but is not confirmed on the disk: "
                                   "Input/output error");
    EXPECT_TRUE(notices.empty()) << "reported saved";
    const std::string bytes = readAll(pdf);
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos) << "the document in place is whole";
}

TEST_F(PrinterTargetTest, TheReportFolderMustBeAnExistingAbsoluteFolder)
{
    for (const std::string &bad : {std::string(), std::string("reports"), folder + "/missing"}) {
        SCOPED_TRACE(bad);
        prompter.clear();
        target->setReportFolder(bad);
        EXPECT_FALSE(report->StartPrintedReport("Test Result Summary", ""));
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.lastText().rfind("Printer Setup error: 76 ", 0), 0u) << prompter.lastText();
        EXPECT_FALSE(report->documentOpen());
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(PrinterTargetTest, AFileChosenInTheDialogNamesEveryDocument)
{
    target->printer().setOutputFileName(QString::fromStdString(folder + "/site report.pdf"));
    ASSERT_TRUE(printOne("Test Result Summary"));
    ASSERT_TRUE(printOne("Broken URL's - Sorted by Page URL"));
    EXPECT_EQ(files(), (std::vector<std::string>{"site report-broken-urls-sorted-by-page-url.pdf",
                                                 "site report-test-result-summary.pdf"}));
}

// A dialog that fills in a file name of its own when the printer has none (as Qt's does, in the
// home folder) does not send the documents there; a name the user typed is used.
TEST_F(PrinterTargetTest, TheDialogsFileNameCountsOnlyWhenTheUserTypedOne)
{
    const QString ownDefault = QString::fromStdString(home.file("print.pdf"));
    target->setReportFolder(folder);
    struct Case {
        const char *name;
        QString typed; // empty: the user leaves the file name as the dialog shows it
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"accepted as shown", {}, {"test-result-summary-2024-05-01-153000.pdf"}},
        {"typed", QString::fromStdString(folder + "/site.pdf"), {"site-test-result-summary.pdf"}},
        {"accepted again: the typed name stays", {}, {"site-test-result-summary.pdf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(SelectPrinter(nullptr, *target, [&](QPrinter &printer, QWidget *) {
            if (printer.outputFileName().isEmpty())
                printer.setOutputFileName(ownDefault);
            if (!c.typed.isEmpty())
                printer.setOutputFileName(c.typed);
            return true;
        }, folder));
        ASSERT_TRUE(printOne("Test Result Summary")) << prompter.lastText();
        EXPECT_EQ(files(), c.files);
    }
    EXPECT_FALSE(std::filesystem::exists(ownDefault.toStdString()));
    EXPECT_FALSE(std::filesystem::exists(home.file("print-test-result-summary.pdf")));
}

TEST_F(PrinterTargetTest, SelectPrinterAnswersTheDialog)
{
    int shown = 0;
    bool answer = false;
    PrinterDialog dialog = [&](QPrinter &printer, QWidget *) {
        ++shown;
        EXPECT_EQ(&printer, &target->printer()); // the program's own printer is edited
        return answer;
    };
    EXPECT_FALSE(SelectPrinter(nullptr, *target, dialog, folder));
    answer = true;
    EXPECT_TRUE(SelectPrinter(nullptr, *target, dialog, folder));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(prompter.boxes().empty());
}

} // namespace
} // namespace reporttest
