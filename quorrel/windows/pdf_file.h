#pragma once
// The results' text printed to a PDF file (the command line's print without a printer, and the
// print dialog's "print to file"). The PDF is made in a new file beside the target and put in
// place only when every page is printed and every byte is on the disk (suite::writeFileDurably), so a
// cut PDF is never left behind nor reported printed.

#include "suite/durable_write.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QString>

#include <functional>
#include <optional>

class QFont;
class QPrinter;
class QTextDocument;

namespace quorrel {

struct PdfSetup {
    QString title;
    int resolution = 600;
    std::optional<QPageLayout> layout;  // the PDF writer's own when not set
    QPageRanges ranges;                 // every page when empty
};

// What a printer set to print to a PDF file was given: its document name, resolution, page layout
// and page ranges.
PdfSetup pdfSetupOf(const QPrinter &printer);

// Prints text in font to a PDF file at path (see log_printing.h). Outcome NotMade when the print
// fails or stop ends it; NotWritten, with the reason, when the file cannot be written whole (and
// inPlace() when the whole PDF is at path but its folder could not be synced). calls: the system
// calls of the write (tests make them fail); null for the plain ones.
suite::FileWrite printPdfFile(const QString &path, const QTextDocument &text, const QFont &font, const PdfSetup &setup,
                       const std::function<bool()> &stop = {}, const suite::SystemCalls *calls = nullptr);

// The words for a PDF write that failed: "Cannot write the file" with the file and the reason, or,
// where the whole PDF is in place but the disk did not confirm it, that it was printed there but
// may not survive a crash, with the reason.
QString pdfWriteFailureText(const QString &path, const suite::FileWrite &written);

} // namespace quorrel
