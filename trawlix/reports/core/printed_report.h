#pragma once
// Printed reports: the program lays the pages out itself. Each summary or detail page kind is one
// print document: StartPrintedReport, any number of PrintLineBlock calls, EndPrintedReport. Every
// page gets a heading at the top and a footing at the bottom; the content comes as blocks of
// PrintLine that are wrapped to the page width, kept together on one page where they fit, and
// printed with per-line styles and indents.
//
// A false answer from any of the procedures means a box has been shown and the document has been
// ended (or was never started); the caller abandons the report.

#include "trawlix/reports/core/print_surface.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trawlix {

class Prompter;

// One printed line of a block.
struct PrintLine {
    // Style letters, each anywhere in the text: "B" bold, "I" italic, "U" underline; anything
    // else (the writers use "N") leaves all three off.
    std::string Style = "N";
    // One decimal digit: "0" no indent, "1" to "8" that many indent steps, "9" centred.
    std::string Indent = "0";
    // The text as stored (bytes); shown as UTF-8 when it is valid UTF-8, else as Windows-1252.
    // An empty text prints an empty line.
    std::string LineText;
    // True only for a line made by wrapping the line before it.
    bool Continuation = false;
};

// A block of lines, printed together; empty when the writers have added nothing yet.
// PrintLineBlock may insert continuation lines into it.
using PrintLines = std::vector<PrintLine>;

// The state of the printed document in progress.
struct PrintPageLayout {
    std::string ReportTitle;
    int LeftX = 1080;
    int RightX = 0;
    int TopY = 360;
    int BottomY = 0;
    int LastY = 0; // where the footing begins; no block may end below it
    int PrintWidth = 0;
    int CentreX = 0;
    int IndentStep = 360;
    int ContinuationIndent = 720;
    QString DocumentFont = QStringLiteral("Times New Roman");
    int PageNumber = 0; // pages finished so far
    std::string Stamp;  // date and time when the document was started
    bool HeadingPending = false;
    bool PageHasOutput = false;
};

// Where the documents go: opens the surface of one new document. reportTitle names the document
// (a file-backed target names its file after it). Raises PrintError when no document can be made.
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    virtual std::unique_ptr<PrintSurface> openDocument(const std::string &reportTitle) = 0;
    // Before a request's documents: the request's report folder, and who is told the path of each
    // file the target saves. A target that writes no files of its own ignores both.
    virtual void prepareRequest(const std::string & /*reportFolder*/,
                                std::function<void(const std::string &path)> /*savedNotice*/)
    {
    }
};

class PrintedReport {
public:
    // testName: the test's TestName, read at each heading (the reference must outlive this).
    // programVersion: shown in the heading below the program's title.
    PrintedReport(Prompter &prompter, PrintTarget &target, const std::string &testName,
                  std::string programVersion);
    ~PrintedReport();
    PrintedReport(const PrintedReport &) = delete;
    PrintedReport &operator=(const PrintedReport &) = delete;

    // The clock of the document stamp; tests set a fixed one.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Sets the layout for a new document titled title + titleSuffix (the run's title suffix:
    // "" or " (Custom Selection)"). Prints nothing.
    bool StartPrintedReport(const std::string &title, const std::string &titleSuffix);
    bool PrintPageHeading();
    // Prints the footing at LastY and starts a new page.
    bool PrintPageFooting();
    // Prints one block; begins a page with the heading when one is pending and breaks the page
    // when the block does not fit.
    bool PrintLineBlock(PrintLines &block);
    // Prints the last footing when the page holds output, then ends the document.
    bool EndPrintedReport();

    const PrintPageLayout &layout() const { return layout_; }
    bool documentOpen() const { return surface_ != nullptr; }

private:
    struct Cursor;
    bool fail(const char *words, const PrintError &error);
    // heading() and footing() raise the failure with the words of their own box.
    void heading();
    void headingLines();
    void footing();
    void footingLines();
    void printBlock(PrintLines &block);
    void wrapLines(PrintLines &block);
    int lineOffset(const PrintLine &line, const QString &text);
    void setLineFont(const PrintLine &line, int size);
    void printText(const QString &text, bool endLine);
    bool blankLine(const PrintLine &line) const;

    Prompter &prompter_;
    PrintTarget &target_;
    const std::string &testName_;
    std::string programVersion_;
    std::function<QDateTime()> clock_;
    std::unique_ptr<PrintSurface> surface_;
    PrintPageLayout layout_;
    PrintFont font_;
    int x_ = 0;
    int y_ = 0;
    int bodyTopY_ = 0; // where the first block line of a page begins, after its heading
};

} // namespace trawlix
