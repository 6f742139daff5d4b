/*
 * Turns print settings and a text document into a PDF written through suite::writeFileDurably, and
 * turns a failed write into the words of a box. pdfSetupOf copies what a printer was given into a
 * PdfSetup, which printPdfFile then applies to a QPdfWriter built over the durable write's device.
 * The write goes ahead only when printText reports ok. pdfWriteFailureText tells a whole PDF in
 * place but unconfirmed from a write that failed outright.
 */
#include "quorrel/windows/pdf_file.h"

#include "quorrel/windows/log_printing.h"

#include <QPdfWriter>
#include <QPrinter>

namespace quorrel {

PdfSetup pdfSetupOf(const QPrinter &printer)
{
    PdfSetup setup;
    setup.title = printer.docName();
    setup.resolution = printer.resolution();
    setup.layout = printer.pageLayout();
    setup.ranges = printer.pageRanges();
    return setup;
}

suite::FileWrite printPdfFile(const QString &path, const QTextDocument &text, const QFont &font, const PdfSetup &setup,
                       const std::function<bool()> &stop, const suite::SystemCalls *calls)
{
    suite::WriteOptions options;
    options.calls = calls;
    // The lambda's bool decides the write: printText's ok is false for a failed or stopped print,
    // which the header gives as NotMade.
    return suite::writeFileDurably(suite::nativePath(path), [&](QIODevice &file) {
        // The writer puts the PDF's last bytes on the file when it goes, before the file is checked.
        QPdfWriter writer(&file);
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Quorrel"));
        writer.setResolution(setup.resolution);
        // An unset layout leaves the writer's own page layout; empty ranges print every page.
        if (setup.layout)
            writer.setPageLayout(*setup.layout);
        writer.setPageRanges(setup.ranges);
        return printText(text, font, writer, stop).ok;
    }, options);
}

QString pdfWriteFailureText(const QString &path, const suite::FileWrite &written)
{
    // inPlace marks a whole PDF at path whose last confirming step failed; stepText names that
    // step, as in "sync the folder".
    if (written.inPlace())
        return QStringLiteral("The file was printed to\n%1\nbut the disk did not confirm that it is kept (%2: %3);"
                              "\nit may be lost or cut short after a crash or a power cut")
            .arg(path, written.stepText(), written.reason);
    return QStringLiteral("Cannot write the file\n%1\n%2").arg(path, written.reason);
}

} // namespace quorrel
