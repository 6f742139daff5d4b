#pragma once
// Report sets on disk. A report folder holds one set (single mode: always number 01) or several
// (multiple mode: each production adds the next free number); "index.htm" forwards to the one
// set or lists them all from the marker comments read back from their summary pages. A set's
// summary page is put in place after all its other pages, so the list holds whole sets only;
// detail pages without their summary are a set that never became whole, and a new set of that
// number removes them first.
//
// The folder comes from the test database, so it is checked before use (an absolute path to an
// existing folder), and every clean-up deletes only regular files directly inside it, following
// no link. Pages and the index are written whole and renamed into place.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace suite {
class DurableFile;
}

namespace trawlix {

class Prompter;
struct ReportRunOptions;

struct ReportSetEntry {
    std::string TestTitle;
    std::string Prepared;
    std::string Info;
    // As the folder spells it, such as "index03.htm" or "Index03.htm": the names are matched
    // ignoring case, the files opened and deleted by their real names.
    std::string SummaryFileName;
};

// The files of the set in preparation.
struct ReportSetFiles {
    std::string SummaryPath, AllPath, GoodPath, SkipPath, BrokePath, CantPath, WarnPath;
    std::string SummaryFile, AllFile, GoodFile, SkipFile, BrokeFile, CantFile, WarnFile;
    std::string IndexLinkPrefix; // the [Index] link of multiple mode, or ""
    bool MultiInUse = false;
    std::string Prepared;
    std::string FooterLine;
};

// The name pattern of a page's temporary file beside it: "." + the page's name + ".XXXXXX.tmp"
// (what isReportTempFile() knows).
QString pageTempFileTemplate(const std::string &pagePath);

// A page file written line by line (each line ended CR LF) through the suite's durable write
// (suite/durable_write.h): into a temporary file beside it, synced and renamed over the page
// when it is committed, the folder synced. A page that fails leaves the old one in place, a link
// standing in the page's place is replaced, never written through, an old page keeps its mode,
// owner and group, and a new one is readable by all. The temporary file is held under a lock
// while it is written, so the clean-up of another report run into the same folder leaves it
// alone.
class PageFile {
public:
    explicit PageFile(const std::string &path);
    ~PageFile();
    bool open();
    void line(const std::string &text);
    bool commit();
    // After a failed commit: the page took its place all the same (only the folder's sync or the
    // close failed), so it is on the disk but not known to stay there.
    bool inPlace() const { return inPlace_; }
    // The error of the last failed step, as a number and a text.
    int errorNumber() const;
    std::string errorText() const;
    // The error as the boxes show it: the number, a blank and the text.
    std::string errorLine() const { return std::to_string(errorNumber()) + " " + errorText(); }

private:
    std::string path_;
    std::unique_ptr<suite::DurableFile> file_;
    bool failed_ = false;
    bool inPlace_ = false;
    int errorNumber_ = 0;
    std::string errorText_;
};

// Path helpers of the report folder.
std::string joinPath(const std::string &folder, const std::string &name);
// An absolute path to an existing folder.
bool isUsableReportFolder(const std::string &folder);
// Deletes the regular files directly inside the folder whose names end with the suffix
// (ignoring case); links, folders and anything deeper are left alone. Errors are ignored.
void deleteFilesWithSuffix(const std::string &folder, const std::string &suffix);
// Whether a name in the report folder is that of a page's temporary file (see PageFile), left
// behind when a report run ended before it could remove it.
bool isReportTempFile(const std::string &name);
// Deletes the pages' temporary files left in the folder by earlier runs, only those: a report
// folder is often shared with other work, whose temporary files are not the program's to delete,
// and a page another report run is writing is held under its lock and stays. Links, folders and
// anything deeper are left alone. Errors are ignored.
void deleteReportTempFiles(const std::string &folder);
// Deletes one file of the folder when it is a regular file (not a link). Errors are ignored.
void deleteRegularFile(const std::string &path);
// The set number as it appears in file names: "01" to "99", then "100" and up.
std::string setNumberText(int number);
// Writes the background picture every page names when the folder has none. False when it
// could not be written (`error` says why); no file is left then.
bool ensureBackground(const std::string &folder, std::string &error);

class ReportSets {
public:
    ReportSets(Prompter &prompter, std::string programVersion);

    // The date and time as written into pages; tests set a fixed clock.
    std::function<std::string()> now;

    std::vector<ReportSetEntry> list;

    // Prepares the folder and the files of a new set for the request. False: cancelled by the
    // user, or an error box has been shown.
    bool SetUpReportFiles(ReportRunOptions &options, ReportSetFiles &files);
    void ListReportSets(const std::string &folder);
    bool ReadReportSetMarkers(const std::string &folder);
    bool AddIndexLinkToFirstSet(const std::string &folder);
    bool WriteReportIndex(const std::string &folder);
    bool WriteSingleSetIndex(const std::string &folder);
    // Deletes the pages of the listed sets first..last (indexes into list), then brings the
    // first set's link, the list and the index up to date.
    bool DeleteReportSets(const std::string &folder, int first, int last);

private:
    void headingLines(PageFile &page, const std::string &folder, const std::string &prepared);
    bool updateError(const std::string &text);

    Prompter &prompter_;
    std::string programVersion_;
};

} // namespace trawlix
