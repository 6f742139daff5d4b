/*
 * Decides where each printed document goes and opens a painter surface for it. PrinterTarget owns
 * a high-resolution QPrinter with quarter-inch margins. When that printer is a named native
 * printer, openDocument paints on it directly; otherwise it chooses a PDF path and paints through
 * a PdfDocument, whose durable file is committed in the surface's finish hook. proposeFileName
 * runs before the printer dialog and remembers its proposal, so typedFileName can later tell the
 * user's own name apart from it. Each committed PDF is added to savedFiles and passed to the saved
 * notice.
 */
#include "trawlix/reports/windows/printer_target.h"

#include "trawlix/reports/windows/print_painter_surface.h"
#include "suite/durable_write.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace trawlix {

namespace {

// This error number is thrown when the PDF's folder is not usable or its file cannot be opened.
constexpr int PathNotFound = 76;

int toTwips(double inches)
{
    // Adding 0.5 rounds positive sizes to the nearest twip: 8.0 inches gives 11520, and 10.0001
    // inches gives 14400.
    return static_cast<int>(inches * 1440.0 + 0.5);
}

// A PDF document written through the suite's durable write, put in place when it is complete.
class PdfDocument {
public:
    PdfDocument(const QString &path, const QPageLayout &layout, const std::string &title,
                const suite::SystemCalls *calls)
        : file_(suite::nativePath(path), optionsWith(calls))
    {
        if (const suite::FileWrite opened = file_.open(); !opened)
            throw PrintError{PathNotFound, opened.reason.toStdString()};
        // The writer writes to the durable file's device, not to the target path; the document
        // reaches its place only in commit.
        writer_ = std::make_unique<QPdfWriter>(&file_.device());
        writer_->setPageLayout(layout);
        // At 600 dpi, the surface's dots() turns 1440 twips into 600 dots.
        writer_->setResolution(600);
        writer_->setTitle(QString::fromStdString(title));
        writer_->setCreator(QStringLiteral("Trawlix Link Test"));
    }
    QPdfWriter &writer() { return *writer_; }
    // Puts the finished document in place, once: a document whose commit failed is not put in
    // place by a second try either. A document that took its place but whose folder could not
    // be synced is whole where it is, and is left there: it may have replaced a file of the
    // same name, so removing it would lose both. The failure says so.
    void commit()
    {
        if (!writer_)
            throw PrintError{PrinterErrorNumber, "The document was not saved"};
        writer_.reset(); // writes the document's trailer
        if (const suite::FileWrite done = file_.commit(); !done) {
            // inPlace means the file did take its place and only the later step failed; such a
            // file is left where it is.
            if (done.inPlace())
                throw PrintError{PrinterErrorNumber,
                                 "The document was written as " + file_.targetPath() +
                                     " but is not confirmed on the disk: " +
                                     done.reason.toStdString()};
            throw PrintError{PrinterErrorNumber, done.reason.toStdString()};
        }
    }

private:
    static suite::WriteOptions optionsWith(const suite::SystemCalls *calls)
    {
        suite::WriteOptions options;
        options.calls = calls;
        return options;
    }

    suite::DurableFile file_;
    std::unique_ptr<QPdfWriter> writer_;
};

// A surface that owns the device it paints on.
template <typename Owned> class OwningSurface : public PainterPrintSurface {
public:
    // The shared_ptr keeps the PdfDocument alive as long as this surface. The device pointer and
    // the hooks in device reach it only through raw pointers.
    OwningSurface(std::shared_ptr<Owned> owned, Device device)
        : PainterPrintSurface(std::move(device)), owned_(std::move(owned))
    {
    }

private:
    std::shared_ptr<Owned> owned_;
};

} // namespace

PrinterTarget::PrinterTarget()
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      clock_([] { return QDateTime::currentDateTime(); })
{
    QPageLayout layout = printer_->pageLayout();
    layout.setUnits(QPageLayout::Inch);
    // Margins are in inches, since the units were set just above; each side loses 360 twips.
    layout.setMargins(QMarginsF(0.25, 0.25, 0.25, 0.25));
    printer_->setPageLayout(layout);
}

PrinterTarget::~PrinterTarget() = default;

bool PrinterTarget::printsToPrinter() const
{
    // Only native output with a named printer counts as printing. File output, or native output
    // with no printer name, leads to PDF files.
    return printer_->outputFormat() == QPrinter::NativeFormat && !printer_->printerName().isEmpty();
}

QString PrinterTarget::fileWord(const std::string &reportTitle)
{
    QString word;
    bool dash = false;
    // Example: "URL's Test Results!" gives "urls-test-results". The apostrophe is skipped, each
    // run of other characters becomes one dash, and no dash is put first or last.
    for (const QChar c : QString::fromStdString(reportTitle).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            if (dash && !word.isEmpty())
                word += QLatin1Char('-');
            word += c;
            dash = false;
        } else if (c != QLatin1Char('\'')) { // "URL's" is one word
            dash = true;
        }
    }
    // A title with no letters or digits gives "report".
    return word.isEmpty() ? QStringLiteral("report") : word;
}

void PrinterTarget::proposeFileName(const std::string &reportFolder)
{
    // Nothing is proposed when printing to a printer, or when there is no folder to propose in.
    if (printsToPrinter() || reportFolder.empty())
        return;
    const QString current = printer_->outputFileName();
    if (!current.isEmpty() && current != proposedFileName_)
        return; // the user's own, from an earlier dialog
    // The proposal is remembered so typedFileName and the check above can recognise it later.
    proposedFileName_ = QDir(QString::fromStdString(reportFolder)).filePath(QStringLiteral("report.pdf"));
    printer_->setOutputFileName(proposedFileName_);
}

QString PrinterTarget::typedFileName() const
{
    const QString name = printer_->outputFileName();
    // A proposal accepted unchanged counts as no typed name, so documents are then named by title
    // and time.
    return name == proposedFileName_ ? QString() : name;
}

QString PrinterTarget::pdfPath(const std::string &reportTitle) const
{
    const QString word = fileWord(reportTitle);
    QString folder;
    QString stem;
    const QString chosen = typedFileName();
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        folder = info.absolutePath();
        // A typed name's stem is kept and the document's word added to it, so the several
        // documents of one request get separate files.
        stem = info.completeBaseName() + QLatin1Char('-') + word;
    } else {
        folder = QString::fromStdString(reportFolder_);
        // The time goes down to the second, for example "test-result-summary-" followed by the
        // date and the six-digit time.
        stem = word + QLatin1Char('-') + clock_().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    }
    const QFileInfo dir(folder);
    // A relative or missing folder is refused here, before any file is opened.
    if (folder.isEmpty() || !dir.isAbsolute() || !dir.isDir())
        throw PrintError{PathNotFound, "Path not found: " + folder.toStdString()};
    QString path = QDir(folder).filePath(stem + QStringLiteral(".pdf"));
    // Only the generated names are numbered; a typed name that already exists is used as it is.
    if (chosen.isEmpty()) {
        // Several documents started in the same second keep apart.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = QDir(folder).filePath(stem + QStringLiteral("-%1.pdf").arg(n));
    }
    return path;
}

std::unique_ptr<PrintSurface> PrinterTarget::openDocument(const std::string &reportTitle)
{
    const QPageLayout layout = printer_->pageLayout();
    // paintRect leaves out the margins. A Letter page (8.5 by 11 inches) gives 8 by 10.5 inches,
    // which is 11520 by 15120 twips.
    const QRectF area = layout.paintRect(QPageLayout::Inch);
    PainterPrintSurface::Device device;
    device.widthTwips = toTwips(area.width());
    device.heightTwips = toTwips(area.height());

    if (printsToPrinter()) {
        printer_->setDocName(QString::fromStdString(reportTitle));
        device.device = printer_.get();
        QPrinter *printer = printer_.get();
        device.newPage = [printer] { return printer->newPage(); };
        device.finish = [printer] {
            // The printer's error state is checked only once the painter has ended, when the job
            // has been handed over.
            if (printer->printerState() == QPrinter::Error)
                throw PrintError{PrinterErrorNumber, PrinterErrorText};
        };
        return std::make_unique<PainterPrintSurface>(std::move(device));
    }

    const QString path = pdfPath(reportTitle);
    auto pdf = std::make_shared<PdfDocument>(path, layout, reportTitle, fileCalls_);
    device.device = &pdf->writer();
    PdfDocument *raw = pdf.get();
    device.newPage = [raw] { return raw->writer().newPage(); };
    // commit runs first. If it throws, the path is not recorded and the notice is not called.
    device.finish = [this, raw, path] {
        raw->commit();
        savedFiles_.push_back(path.toStdString());
        if (savedNotice_)
            savedNotice_(path.toStdString());
    };
    return std::make_unique<OwningSurface<PdfDocument>>(pdf, std::move(device));
}

PrinterDialog qtPrinterDialog()
{
    return [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        // File output stays offered; selection, page range and current page are turned off, so
        // only the printer and its settings are chosen.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        return dialog.exec() == QDialog::Accepted;
    };
}

bool SelectPrinter(QWidget *mainWindow, PrinterTarget &target, const PrinterDialog &dialog,
                   const std::string &reportFolder)
{
    // Proposing before the dialog makes the dialog show the report-folder name, not a name of its
    // own.
    target.proposeFileName(reportFolder);
    return dialog(target.printer(), mainWindow);
}

} // namespace trawlix
