#include "quorrel/windows/log_printing.h"

#include "quorrel/core/command_line.h"
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/prompter.h"
#include "quorrel/core/profile.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/pdf_file.h"
#include "quorrel/windows/start_up.h"

#include "suite/process_setup.h"
#include "testing/event_wait.h"
#include "testing/gui_test.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QRegularExpression>

#include <csignal>
#include <tuple>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorrel;

namespace {

struct BoxList : Prompter {
    void message(const QString &text, Icon) override { messages.push_back(text); }
    bool askYesNo(const QString &) override { return false; }
    std::vector<QString> messages;
};

// The pages of a PDF file: its page objects.
int pdfPages(const QByteArray &pdf)
{
    return static_cast<int>(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

int pdfPages(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pdfPages(file.readAll()) : -1;
}

// The text of the message box that act shows (closed at once), or empty when none shows.
QString boxShownBy(const std::function<void()> &act)
{
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start(5);
    act();
    return text;
}

class QuorrelPrintTest : public wst::GuiTest {
protected:
    QString writeLog(int lines)
    {
        const QString path = QString::fromStdString(home().file("run.txt"));
        std::ofstream out(path.toStdString(), std::ios::binary);
        for (int i = 0; i < lines; ++i)
            out << "\"http://www.example.test/page" << i << ".html\" >Page " << i << "<\r\n";
        return path;
    }

    TableHostLookup lookup;
};

// A text whose laid-out height is past what a text document can lay out as one piece (2^31/64
// device units: some 4,900 A4 pages at the 600 dots per inch of the command line's PDF, which a
// log of about 14 MB reaches) prints whole. At 9,600 dots per inch that point comes after some 300
// pages, so 30,000 lines of a 10 pt font, which need at least 357 pages of any usual size (under
// 12 inches tall, at most 84 lines of 10 pt a page), reach well past it.
TEST_F(QuorrelPrintTest, LongTextPrintsWhole)
{
    constexpr int lines = 30000;
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("\"http://www.example.test/page%1.html\" >Page %1<\n").arg(i);
    QTextDocument document(text);
    QBuffer pdf;
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    PrintedText printed;
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(9600);
        printed = printText(document, QFont(QStringLiteral("Liberation Sans"), 10), writer);
    }
    EXPECT_TRUE(printed.ok);
    EXPECT_GE(printed.pages, lines / 84);
    EXPECT_EQ(pdfPages(pdf.data()), printed.pages);
}

// Only the pages of the device's page ranges are printed, the rest laid out and passed over; a
// range past the text's end prints nothing and is not ok. The menu's print to a PDF file takes its
// ranges from the printer.
TEST_F(QuorrelPrintTest, PrintsOnlyThePagesOfItsRanges)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("\"http://www.example.test/page%1.html\" >Page %1<\n").arg(i);
    const QTextDocument document(text);
    const QFont font(QStringLiteral("Liberation Sans"), 10);
    auto print = [&](const QPageRanges &ranges) {
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        PrintedText printed;
        {
            QPdfWriter writer(&pdf);
            writer.setResolution(300);
            writer.setPageRanges(ranges);
            printed = printText(document, font, writer);
        }
        return std::pair{printed, pdfPages(pdf.data())};
    };
    const int all = print({}).first.pages;
    ASSERT_GE(all, 5);
    auto ranges = [](std::initializer_list<std::pair<int, int>> spans) {
        QPageRanges r;
        for (const auto &[from, to] : spans)
            r.addRange(from, to);
        return r;
    };
    const std::vector<std::tuple<const char *, QPageRanges, int>> cases = {
        {"every page", {}, all},
        {"2-3", ranges({{2, 3}}), 2},
        {"1, 3 and the last", ranges({{1, 1}, {3, 3}, {all, all}}), 3},
        {"from 4 on, past the end", ranges({{4, all + 10}}), all - 3},
        {"past the end", ranges({{all + 1, all + 5}}), 0},
    };
    for (const auto &[name, pageRanges, pages] : cases) {
        SCOPED_TRACE(name);
        const auto [printed, inPdf] = print(pageRanges);
        EXPECT_EQ(printed.pages, pages);
        EXPECT_EQ(printed.ok, pages > 0);
        if (pages > 0) {
            EXPECT_EQ(inPdf, pages);
        }
    }

    Profile profile;
    MainFrame frame(profile, lookup);
    frame.resultsView()->setPlainText(text);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(home().file("ranged.pdf")));
    printer.setPageRanges(ranges({{2, 3}}));
    ASSERT_TRUE(frame.printTo(printer));
    EXPECT_EQ(pdfPages(printer.outputFileName()), 2);
}

// A print that is stopped, has nothing to print or cannot be written says so, ends with status 1
// and leaves no PDF.
TEST_F(QuorrelPrintTest, UnfinishedPrintLeavesNoFile)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    const QString log = writeLog(3000);
    const QString empty = QString::fromStdString(home().file("empty.txt"));
    std::ofstream(empty.toStdString(), std::ios::binary).flush();
    int pagesAsked = 0;
    const StopAsked stopOnThirdPage = [&] { return ++pagesAsked == 3; };

    BoxList boxes;
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", log}), boxes, stopOnThirdPage), 1);
    EXPECT_EQ(pagesAsked, 3);
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", empty}), boxes, stopOnThirdPage), 1);
    EXPECT_EQ(boxes.messages, std::vector<QString>({"Cannot print the file\n" + log, "The file is empty\n" + empty}));
    EXPECT_EQ(QDir(QString::fromStdString(home().path().string())).entryList({"*.pdf"}, QDir::Files), QStringList());

    // A PDF that cannot be written whole (the file size limit) is not kept, and the box says so.
    suite::setUpProcess();
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = runCommandLine(frame, parseCommandLine({"/p", log}), boxes);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(status, 1);
    const QString pdf = QString::fromStdString(home().file("run.pdf"));
    EXPECT_EQ(boxes.messages.back(), "Cannot write the file\n" + pdf + "\nFile too large");
    EXPECT_EQ(QDir(QString::fromStdString(home().path().string())).entryList({"run*"}, QDir::Files),
              QStringList({"run.txt"}));

    // Printed through to its end, the same log is more than the two pages printed before the stop.
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", log}), boxes), 0);
    EXPECT_GT(pdfPages(pdf), 2);
}

// A PDF that is whole in place but whose folder's sync fails is neither reported as not written
// nor as printed: it stays, the box says where it is and that the disk did not confirm it, and
// the command line ends with status 1. The menu's print to a file says the same.
TEST_F(QuorrelPrintTest, APdfInPlaceButNotConfirmedIsKeptAndSaidSo)
{
    Profile profile;
    MainFrame frame(profile, lookup);
    const QString log = writeLog(40);
    suite::SystemCalls calls = suite::systemCalls();
    calls.fsync = [](int fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    const QString pdf = QString::fromStdString(home().file("run.pdf"));
    const QString box = "The file was printed to\n" + pdf +
                        "\nbut the disk did not confirm that it is kept (sync the folder: Input/output error);"
                        "\nit may be lost or cut short after a crash or a power cut";
    BoxList boxes;
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", log}), boxes, {}, &calls), 1);
    EXPECT_EQ(boxes.messages, std::vector<QString>({box}));
    EXPECT_GT(pdfPages(pdf), 0);
    EXPECT_EQ(QDir(QString::fromStdString(home().path().string())).entryList({"*.pdf"}, QDir::Files | QDir::Hidden),
              QStringList({"run.pdf"}));
    EXPECT_EQ(pdfWriteFailureText(pdf, suite::FileWrite::failed(suite::FileWrite::Step::Sync, EIO)),
              "Cannot write the file\n" + pdf + "\nInput/output error");
}

// On a truly full disk (a small tmpfs) the command line's print, the menu's print to a PDF file
// and Save each leave the file that was there as it was and nothing beside it, and say which file
// and why; the command line ends with status 1. The log is 1,500 bytes, below the save file's
// buffer, where the only write happened in the commit and its failure went unseen.
TEST_F(QuorrelPrintTest, WritesOnAFullDiskLeaveNothingAndSayWhy)
{
    wst::SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    const QString log = QString::fromStdString(disk.file("s.log"));
    std::string text;
    for (int i = 0; text.size() < 1500; ++i)
        text += "\"http://www.example.test/page" + std::to_string(i) + ".html\" >Page<\r\n";
    text.resize(1500);
    std::ofstream(log.toStdString(), std::ios::binary) << text;
    const QString printed = QString::fromStdString(disk.file("printed.pdf"));
    std::ofstream(printed.toStdString(), std::ios::binary) << "%PDF an older print";

    Profile profile;
    MainFrame frame(profile, lookup);
    ASSERT_TRUE(frame.openDocumentFile(log));
    disk.fill();
    const QString noSpace = QStringLiteral("No space left on device");

    const QString pdfBox = "Cannot write the file\n" + QString::fromStdString(disk.file("s.pdf")) + "\n" + noSpace;
    BoxList boxes;
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", log}), boxes), 1);
    EXPECT_EQ(boxes.messages, std::vector<QString>({pdfBox}));
    // The program itself, as a shell starts it.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORREL_PROGRAM), {"/p", log});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(program.readAllStandardError()).contains(pdfBox));

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    bool done = true;
    EXPECT_EQ(boxShownBy([&] { done = frame.printTo(printer); }), "Cannot write the file\n" + printed + "\n" + noSpace);
    EXPECT_FALSE(done);

    EXPECT_EQ(boxShownBy([&] { frame.action("save")->trigger(); }), "Cannot save the file\n" + log + "\n" + noSpace);

    const QString folder = QString::fromStdString(disk.path().string());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".filler", "printed.pdf", "s.log"}));
    QFile older(printed);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "%PDF an older print");
    QFile kept(log);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll().toStdString(), text);

    // With room again the print to a file is put in place whole.
    disk.free();
    EXPECT_TRUE(frame.printTo(printer));
    QFile pdf(printed);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().trimmed().endsWith("%%EOF"));
}

} // namespace
