/*
 * Carries out a parsed command line once the main frame exists: it opens the named file, then for
 * a print sends the results view to a printer or, when the system knows no such printer, to a new
 * PDF beside the file. runsWithoutWindow decides beforehand whether a window is needed at all.
 * runCommandLine reports every failure through the prompter and answers -1 to go on or the exit
 * status. pdfBeside picks the PDF's path so that no existing file or link is replaced.
 */
#include "quorrel/windows/start_up.h"

#include "quorrel/core/prompter.h"
#include "quorrel/windows/log_printing.h"
#include "quorrel/windows/main_frame.h"
#include "quorrel/windows/pdf_file.h"
#include "suite/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace quorrel {

namespace {

// A printer the system knows by that name (the default one for an empty name).
bool havePrinter(const QString &name)
{
    // An empty name asks for the default printer; isNull marks a name the system does not know, or
    // no default printer at all.
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    return !info.isNull();
}

bool printToPrinter(MainFrame &frame, const QString &name, const QString &document, const StopAsked &stop)
{
    // HighResolution gives the device the printer's own resolution; with no name the default
    // printer is used.
    QPrinter printer(QPrinter::HighResolution);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setDocName(document);
    const PrintedText printed = printText(*frame.resultsView()->document(), frame.resultsView()->font(), printer, stop);
    // Success needs both a finished print and a printer that did not end in its error state.
    return printed.ok && printer.printerState() != QPrinter::Error;
}

// The PDF file that stands for a print of file: its folder, its name without the last extension,
// ".pdf"; the first of "-2", "-3"... added when that name is taken.
QString pdfBeside(const QString &file)
{
    const QFileInfo info(file);
    QString name = info.fileName();
    // dot > 0 keeps a leading dot: "run.txt" becomes "run.pdf", but ".log" stays whole and becomes
    // ".log.pdf".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    const QDir folder = info.absoluteDir();
    QString path = folder.filePath(name + QStringLiteral(".pdf"));
    // exists follows links, so a dangling link is caught by isSymLink and also counts as taken;
    // with run.pdf and run-2.pdf present the loop answers run-3.pdf.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder.filePath(name + QStringLiteral("-%1.pdf").arg(n));
    return path;
}

} // namespace

const char *const NeedsDisplayLine =
    "Quorrel needs a display (DISPLAY or WAYLAND_DISPLAY); to print a saved log without one: quorrel /p LOG";

bool runsWithoutWindow(const CommandLine &line)
{
    switch (line.action) {
    case CommandLine::Action::None:
        return false;
    case CommandLine::Action::Open:
        // A file to open runs without a window only when notReadableFile gives a non-empty answer,
        // since the box is then all there is to show.
        return !suite::notReadableFile(line.file).isEmpty();
    case CommandLine::Action::Print:
    case CommandLine::Action::PrintTo:
        return true;
    }
    // Reached only for a value outside the enum's cases.
    return false;
}

int runCommandLine(MainFrame &frame, const CommandLine &line, Prompter &prompter, const StopAsked &stop,
                   const suite::SystemCalls *calls)
{
    // No action opens nothing and leaves the window to be shown.
    if (line.action == CommandLine::Action::None)
        return -1;
    // The file is opened even for a print, since the print takes its text and font from the
    // results view.
    if (!frame.openDocumentFile(line.file)) {
        prompter.message(MainFrame::cannotOpenText(line.file), Prompter::Icon::Exclamation);
        return 1;
    }
    if (line.action == CommandLine::Action::Open)
        return -1;

    // An empty view gets its own box rather than the print-failure one.
    if (frame.resultsView()->document()->isEmpty()) {
        prompter.message(QStringLiteral("The file is empty\n%1").arg(line.file), Prompter::Icon::Exclamation);
        return 1;
    }
    const QString cannotPrint = QStringLiteral("Cannot print the file\n%1").arg(line.file);
    // The file's name without its folder is the printer's document name and the PDF's title.
    const QString document = QFileInfo(line.file).fileName();
    // A known printer that fails gives the print-failure box and status 1; there is no fall back
    // to a PDF then.
    if (havePrinter(line.printer)) {
        if (printToPrinter(frame, line.printer, document, stop))
            return 0;
        prompter.message(cannotPrint, Prompter::Icon::Exclamation);
        return 1;
    }
    const QString pdf = pdfBeside(line.file);
    PdfSetup setup;
    setup.title = document;
    const suite::FileWrite written =
        printPdfFile(pdf, *frame.resultsView()->document(), frame.resultsView()->font(), setup, stop, calls);
    // NotMade is a print that failed or was stopped; NotWritten covers a file not written whole
    // and one in place but unconfirmed, whose words pdfWriteFailureText chooses; each ends with
    // status 1.
    switch (written.outcome) {
    case suite::FileWrite::Outcome::Written:
        break;
    case suite::FileWrite::Outcome::NotMade:
        prompter.message(cannotPrint, Prompter::Icon::Exclamation);
        return 1;
    case suite::FileWrite::Outcome::NotWritten:
        prompter.message(pdfWriteFailureText(pdf, written), Prompter::Icon::Exclamation);
        return 1;
    }
    // Only a Written PDF gets here: the box names the missing printer, or says none is set up,
    // then the PDF's path, with status 0.
    const QString where = line.printer.isEmpty() ? QStringLiteral("No printer is set up.")
                                                 : QStringLiteral("There is no printer %1.").arg(line.printer);
    prompter.message(where + QStringLiteral("\nThe file was printed to\n%1").arg(pdf), Prompter::Icon::Information);
    return 0;
}

} // namespace quorrel
