#pragma once
// The scan report "Tidyrun.log": plain text, lines ended by CR LF, written section by section
// as the run goes (each line reaches the file at once, so the log always shows what was done).
// Columns follow the old print rules: tab(n) moves to column n (1-based; from a position past
// it, to column n of the next line), zone() to the next 14-column print zone; numbers carry a
// blank before and after.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidyrun {

class LogLine {
public:
    LogLine &text(std::string_view s);
    LogLine &tab(int column);
    LogLine &zone();
    LogLine &number(int64_t n);
    LogLine &boolean(bool b) { return text(std::string_view(b ? "True" : "False")); }
    // The line (or lines, when a tab went past its column) without the final CR LF.
    const std::string &str() const { return text_; }

private:
    int column() const;
    std::string text_;
};

// The facts of a run that the head and the closing lines print.
struct ReportHead {
    QDateTime now;
    QLocale locale;
    std::string webRoot, imagesRoot, dumpRoot;
    int64_t htmlFolders = 0, htmlFiles = 0, imageFolders = 0, imageFiles = 0;
    int64_t mid = 0, wav = 0, ra = 0, avi = 0, mov = 0, mpg = 0;
    bool checkedMid = false, checkedWav = false, checkedRa = false, checkedAvi = false,
         checkedMov = false, checkedMpg = false;
    bool dontDumpWeb = false, dontDumpImages = false, dontDumpMedia = false, dontDumpAudio = false;
};

class ScanReport {
public:
    ScanReport() = default;
    ~ScanReport();
    ScanReport(const ScanReport &) = delete;
    ScanReport &operator=(const ScanReport &) = delete;

    // Opens (creating) the log for appending; false when it cannot be opened.
    bool open(const std::string &path);
    bool isOpen() const { return file_ != nullptr; }
    // False once a write has failed; error() is then its errno value (0 when unknown).
    bool healthy() const { return healthy_; }
    int error() const { return error_; }

    void line(const LogLine &l);
    void line(std::string_view s = {}) { line(LogLine().text(s)); }

    void head(const ReportHead &h);
    // The pages and stylesheets, or the folders, that could not be read (path, reason): the run
    // stops there.
    void unreadableFiles(const std::vector<std::pair<std::string, std::string>> &files, bool folders = false);
    void missingImagesBegin();
    void missingImage(const std::string &reference, int64_t number, const std::string &page);
    void missingImagesEnd();
    void dumpedImagesBegin(const std::string &folder);
    void dumpedImage(const std::string &from, int64_t number, const std::string &name);
    void dumpedImagesEnd();
    // A file whose move failed for a reason that does not stop the run: it stays in place.
    void notMoved(const std::string &from, const std::string &reason);
    // A lost+found at the top of a file system, passed over by the walks.
    void passedOver(const std::string &folder);
    // The run stopped at a failed move: the box's words, then the file and the failed step.
    void stoppedAt(const std::string &caption, const std::string &text, const std::string &step);
    void linksBegin();
    void missingPage(int64_t number, const std::string &name);
    void dumpedPagesBegin(const std::string &folder);
    void dumpedPage(int64_t number, const std::string &from);
    void linksEnd();
    // What an Undo could not do, as its box says it, every line of it (the box shows the first
    // lines of each list).
    void undone(const std::string &text);
    // `notMoved` files stayed where they were; with none moved, there is nothing to undo.
    void observations(bool sameRoots, int64_t missingImages, int64_t missingPages,
                      int64_t htmlFiles, int64_t imageFiles, const std::string &dumpRoot,
                      int64_t moved = 0, int64_t notMoved = 0);

private:
    std::FILE *file_ = nullptr;
    bool healthy_ = true;
    int error_ = 0;
};

// The size line of the observations.
const char *siteSizeLine(int64_t htmlFiles, int64_t imageFiles);

} // namespace tidyrun
