#pragma once
// The program's current printer and where printed documents go.
//
// The current printer belongs to the program: choosing a printer changes it for this program
// only, never the system's default printer. When it is a real printer, each document is one
// print job. When there is no printer (or the user chose output to a file), each document
// becomes a PDF file, written whole and then renamed into place:
//  - with a file name the user typed in the printer dialog: that file's name with the document
//    added ("site-test-result-summary.pdf" for "site.pdf"), since one request prints several;
//  - otherwise in the report folder, named by the document and the date and time it was
//    started ("test-result-summary-2024-05-01-153000.pdf"). Before the dialog shows, the
//    printer is given a file name in the report folder (proposeFileName), so that the dialog
//    does not fill in a name of its own elsewhere; accepted unchanged, it counts as none typed.

#include "trawlix/reports/core/printed_report.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QWidget;

namespace suite {
struct SystemCalls;
}

namespace trawlix {

class Prompter;

class PrinterTarget : public PrintTarget {
public:
    PrinterTarget();
    ~PrinterTarget() override;

    QPrinter &printer() { return *printer_; }
    // True when documents go to a real printer rather than to PDF files.
    bool printsToPrinter() const;

    // The folder for PDF files when there is no printer: the run's report folder, which must be
    // an absolute path to an existing folder.
    void setReportFolder(const std::string &folder) { reportFolder_ = folder; }
    // Told the path of every PDF file once it is in place.
    void setSavedNotice(std::function<void(const std::string &path)> notice)
    {
        savedNotice_ = std::move(notice);
    }
    // The PDF files written so far.
    const std::vector<std::string> &savedFiles() const { return savedFiles_; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The system calls the PDF files are written through (null: the real ones); tests make a
    // step of the write fail.
    void setFileCalls(const suite::SystemCalls *calls) { fileCalls_ = calls; }

    // Called before the printer dialog shows: when documents go to files and no name of the
    // user's is set, sets the proposal "report.pdf" in the report folder as the file name.
    void proposeFileName(const std::string &reportFolder);

    std::unique_ptr<PrintSurface> openDocument(const std::string &reportTitle) override;
    void prepareRequest(const std::string &reportFolder,
                        std::function<void(const std::string &path)> savedNotice) override
    {
        setReportFolder(reportFolder);
        setSavedNotice(std::move(savedNotice));
    }

    // The file name part made of a document title: lower case letters and digits, apostrophes
    // dropped, the rest turned into single dashes.
    static QString fileWord(const std::string &reportTitle);

private:
    // A file name the user gave in the printer dialog (not the proposal), or "".
    QString typedFileName() const;
    QString pdfPath(const std::string &reportTitle) const;

    std::unique_ptr<QPrinter> printer_;
    std::string reportFolder_;
    QString proposedFileName_;
    std::function<void(const std::string &)> savedNotice_;
    std::vector<std::string> savedFiles_;
    std::function<QDateTime()> clock_;
    const suite::SystemCalls *fileCalls_ = nullptr;
};

// The printer dialog: shows the choice of printer for printer and answers whether the user
// confirmed. Tests put a scripted one in its place.
using PrinterDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;
PrinterDialog qtPrinterDialog();

// Offers the choice of printer before an interactive printed report; the proposed file name lies
// in the report folder. True when the user confirmed (the choice becomes the program's current
// printer); false when the user cancelled (silently).
bool SelectPrinter(QWidget *mainWindow, PrinterTarget &target, const PrinterDialog &dialog,
                   const std::string &reportFolder);

} // namespace trawlix
