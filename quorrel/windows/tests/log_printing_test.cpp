#include "quorrel/windows/log_printing.h"

#include "quorrel/core/command_line.h"
#include "quorrel/core/host_lookup.h"
#include "quorrel/core/prompter.h"
#include "quorrel/core/profile.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/start_up.h"

#include "testing/gui_test.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QPdfWriter>
#include <QTextDocument>
#include <QRegularExpression>

#include <csignal>
#include <fstream>

#include <sys/resource.h>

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
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = runCommandLine(frame, parseCommandLine({"/p", log}), boxes);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(status, 1);
    const QString pdf = QString::fromStdString(home().file("run.pdf"));
    EXPECT_EQ(boxes.messages.back(), "Cannot write the file\n" + pdf);
    EXPECT_EQ(QDir(QString::fromStdString(home().path().string())).entryList({"run*"}, QDir::Files),
              QStringList({"run.txt"}));

    // Printed through to its end, the same log is more than the two pages printed before the stop.
    EXPECT_EQ(runCommandLine(frame, parseCommandLine({"/p", log}), boxes), 0);
    EXPECT_GT(pdfPages(pdf), 2);
}

} // namespace
