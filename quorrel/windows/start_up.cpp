#include "quorrel/windows/start_up.h"

#include "quorrel/core/prompter.h"
#include "quorrel/windows/main_frame.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace quorrel {

namespace {

// A printer the system knows by that name (the default one for an empty name).
bool havePrinter(const QString &name)
{
    const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    return !info.isNull();
}

bool printToPrinter(MainFrame &frame, const QString &name, const QString &document)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setDocName(document);
    frame.resultsView()->print(&printer);
    return printer.printerState() != QPrinter::Error;
}

// The document as a PDF file, written whole and then renamed into place.
bool printToPdf(MainFrame &frame, const QString &path, const QString &document)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(document);
        writer.setCreator(QStringLiteral("Quorrel"));
        writer.setResolution(600);
        frame.resultsView()->print(&writer);
    }
    return file.commit();
}

// The PDF file that stands for a print of file: its folder, its name without the last extension,
// ".pdf"; the first of "-2", "-3"... added when that name is taken.
QString pdfBeside(const QString &file)
{
    const QFileInfo info(file);
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    const QDir folder = info.absoluteDir();
    QString path = folder.filePath(name + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder.filePath(name + QStringLiteral("-%1.pdf").arg(n));
    return path;
}

} // namespace

int runCommandLine(MainFrame &frame, const CommandLine &line, Prompter &prompter)
{
    if (line.action == CommandLine::Action::None)
        return -1;
    if (!frame.openDocumentFile(line.file)) {
        prompter.message(MainFrame::cannotOpenText(line.file), Prompter::Icon::Exclamation);
        return 1;
    }
    if (line.action == CommandLine::Action::Open)
        return -1;

    const QString document = QFileInfo(line.file).fileName();
    if (havePrinter(line.printer))
        return printToPrinter(frame, line.printer, document) ? 0 : 1;
    const QString pdf = pdfBeside(line.file);
    if (!printToPdf(frame, pdf, document)) {
        prompter.message(QStringLiteral("Cannot write the file\n%1").arg(pdf), Prompter::Icon::Exclamation);
        return 1;
    }
    const QString where = line.printer.isEmpty() ? QStringLiteral("No printer is set up.")
                                                 : QStringLiteral("There is no printer %1.").arg(line.printer);
    prompter.message(where + QStringLiteral("\nThe file was printed to\n%1").arg(pdf), Prompter::Icon::Information);
    return 0;
}

} // namespace quorrel
