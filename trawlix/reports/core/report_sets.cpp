/*
 * Manages the report sets of one report folder on disk. SetUpReportFiles checks the folder,
 * removes leftover temporary pages, makes the background picture, settles single or multiple mode
 * with the user, picks the new set's number and fills in the paths of its pages. PageFile writes
 * each page into a temporary file that is held under a lock and renamed over the page on commit.
 * ListReportSets and ReadReportSetMarkers rebuild `list` from the marker comments of the summary
 * pages, and WriteReportIndex turns that list into "index.htm". DeleteReportSets removes sets by
 * number, then relinks the first set, rebuilds the list and rewrites the index, in that order.
 */
#include "trawlix/reports/core/report_sets.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/date_text.h"
#include "trawlix/platform/held_files.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/reports/core/page_text.h"
#include "trawlix/reports/core/report_options.h"
#include "suite/durable_write.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>

#include <sys/stat.h>

namespace trawlix {

namespace {

// Each marker line of a summary page starts with this prefix. ReadReportSetMarkers looks for it
// followed by "Test Title: ", "Prepared: " or "Info: ".
const char *const MarkerPrefix = "<!-- **Trawlix** - ";
// AddIndexLinkToFirstSet finds the navigation line of a page by this marker and inserts IndexLink
// right after it.
const char *const NavigationMarker = "<!-- **Trawlix** - Navigation Marker -->";
const char *const IndexLink = "<a href=\"index.htm\">[Index]</a> ";

QString q(const std::string &s) { return QString::fromStdString(s); }

bool isRegularFile(const std::string &path)
{
    // lstat does not follow a link, so a link counts as not regular even when it points at a
    // regular file; deleteRegularFile therefore leaves links alone.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool endsWithIgnoringCase(const QString &name, const std::string &suffix)
{
    return name.endsWith(q(suffix), Qt::CaseInsensitive);
}

// Names of the folder's entries (not "." and ".."), as the file system lists them, sorted.
QStringList entryNames(const std::string &folder)
{
    QDir dir(q(folder));
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name);
}

// The regular files directly in the folder, by their names with case folded away, each with
// its real names (a file system that tells case apart may hold several).
using FilesIgnoringCase = std::map<QString, std::vector<std::string>>;

// Example: on a file system that tells case apart, "Index03.htm" and "index03.htm" both go under
// the key "index03.htm", so a delete by that name removes both.
FilesIgnoringCase regularFilesIgnoringCase(const std::string &folder)
{
    FilesIgnoringCase files;
    for (const QString &entry : entryNames(folder))
        if (isRegularFile(joinPath(folder, entry.toStdString())))
            files[entry.toCaseFolded()].push_back(entry.toStdString());
    return files;
}

// The real names of the files whose names equal `name` ignoring case.
std::vector<std::string> namesIgnoringCase(const FilesIgnoringCase &files, const std::string &name)
{
    const auto found = files.find(q(name).toCaseFolded());
    // When no file matches, the result is empty and the caller's loop does nothing.
    return found == files.end() ? std::vector<std::string>() : found->second;
}

// Deletes the pages of set `number` (such as "03") whose words are given, by their real names.
void deleteSetPages(const std::string &folder, const FilesIgnoringCase &existing,
                    const std::string &number, std::initializer_list<const char *> words)
{
    // Each name is built as word + number + ".htm": "broke" with "03" gives "broke03.htm".
    for (const char *word : words)
        for (const std::string &name : namesIgnoringCase(existing, word + number + ".htm"))
            deleteRegularFile(joinPath(folder, name));
}

std::string currentDateTime()
{
    return generalDateText(QDateTime::currentDateTime());
}

// The rest of a marker line after the marker, without its last three characters, trimmed.
std::string markerRest(const std::string &line, size_t markerSize)
{
    // Callers only pass lines that start with the marker, so substr never starts past the end.
    // Example: the rest "Sorted by code -->" loses "-->" and is trimmed to "Sorted by code".
    std::string rest = line.substr(markerSize);
    rest = rest.size() >= 3 ? rest.substr(0, rest.size() - 3) : std::string();
    return trimmedText(rest);
}

} // namespace

// ---- page files -------------------------------------------------------------------------------

QString pageTempFileTemplate(const std::string &pagePath)
{
    return QString::fromStdString(suite::temporaryTemplateOf(pagePath));
}

namespace {

// A page replaces a link in its place (never written through); a new page is readable by all,
// as a web server serves it; an old page keeps its mode, owner and group.
suite::WriteOptions pageWriteOptions()
{
    suite::WriteOptions options;
    options.link = suite::TargetLink::Replace;
    options.newMode = 0644;
    return options;
}

} // namespace

PageFile::PageFile(const std::string &path) : path_(path) {}

PageFile::~PageFile() = default;

bool PageFile::open()
{
    // The file is held from the start under its name. The clean-up of another report run may
    // take a new file before it is locked; another one is made then.
    failed_ = true;
    errorNumber_ = 75;
    errorText_ = "The temporary file was taken by another program";
    for (int attempt = 0; attempt < 10; ++attempt) {
        file_ = std::make_unique<suite::DurableFile>(path_, pageWriteOptions());
        if (const suite::FileWrite opened = file_->open(); !opened) {
            // A failure to open is not retried: its reason replaces the preset text and the loop
            // stops.
            errorText_ = opened.reason.toStdString();
            break;
        }
        // Any answer other than Lost means the lock is held, and the page may be written.
        if (holdNewFile(file_->handle(), file_->temporaryPath()) != NewFileHold::Lost) {
            failed_ = false;
            errorNumber_ = 0;
            errorText_.clear();
            return true;
        }
        file_->release(); // gone already, and its name may be another's by now
    }
    // With no file, line() drops every line (failed_ is set) and commit() returns false.
    file_.reset();
    return false;
}

void PageFile::line(const std::string &text)
{
    // Once a write fails, later lines are dropped, so the first error is the one that is reported.
    if (failed_)
        return;
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes += "\r\n";
    QIODevice &device = file_->device();
    // A short write counts as a failure as well.
    if (device.write(bytes) != bytes.size()) {
        failed_ = true;
        errorNumber_ = 61;
        // The system's reason where the device has one; Qt's text only where it has none.
        errorText_ = file_->writeError() != 0 ? std::strerror(file_->writeError())
                                              : device.errorString().toStdString();
    }
}

bool PageFile::commit()
{
    // A commit without a successful open fails instead of using an empty file_.
    if (!file_)
        failed_ = true; // never opened
    if (failed_)
        return false; // the temporary file goes; the old page stays
    // Renamed while it is still open and locked: closed, it could be taken for a leftover.
    if (const suite::FileWrite done = file_->commit(); !done) {
        failed_ = true;
        // Recorded for inPlace(): the page may be on the disk even though the commit failed.
        inPlace_ = done.inPlace();
        // The error number depends only on whether the rename step failed or some other step did.
        errorNumber_ = done.step == suite::FileWrite::Step::Rename ? 75 : 61;
        errorText_ = done.reason.toStdString();
        return false;
    }
    // After success file_ is empty, so a second commit takes the never-opened path and returns
    // false.
    file_.reset();
    return true;
}

int PageFile::errorNumber() const { return errorNumber_; }

std::string PageFile::errorText() const
{
    // The fallback text for a failure that recorded no text of its own.
    return errorText_.empty() ? std::string("Path/File access error") : errorText_;
}

// ---- folder helpers ---------------------------------------------------------------------------

std::string joinPath(const std::string &folder, const std::string &name)
{
    // Example: "/r/" and "/r" both join with "a.htm" to "/r/a.htm"; an empty folder gives
    // "/a.htm".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool isUsableReportFolder(const std::string &folder)
{
    if (folder.empty())
        return false;
    QFileInfo info(q(folder));
    // A relative path is refused, so a folder name from the database is never resolved against the
    // current directory.
    return info.isAbsolute() && info.isDir();
}

void deleteFilesWithSuffix(const std::string &folder, const std::string &suffix)
{
    for (const QString &name : entryNames(folder)) {
        // The suffix is matched ignoring case; deleteRegularFile then skips anything that is not a
        // regular file.
        if (endsWithIgnoringCase(name, suffix))
            deleteRegularFile(joinPath(folder, name.toStdString()));
    }
}

bool isReportTempFile(const std::string &name)
{
    // The pages a report run writes ("index.htm", and a word with the set number such as
    // "broke03.htm", in any case), with the six letters or digits a temporary name adds.
    static const QRegularExpression own(
        QStringLiteral("^\\.(index|(index|all|good|skip|broke|cant|warn)[0-9]{2,})\\.htm"
                       "\\.[A-Za-z0-9]{6}\\.tmp$"),
        QRegularExpression::CaseInsensitiveOption);
    return own.match(q(name)).hasMatch();
}

void deleteReportTempFiles(const std::string &folder)
{
    deleteUnheldFiles(folder, isReportTempFile, FolderLink::Follow);
}

void deleteRegularFile(const std::string &path)
{
    if (isRegularFile(path))
        QFile::remove(q(path));
}

std::string setNumberText(int number)
{
    // Example: 3 gives "03", 12 gives "12", 100 gives "100".
    return number < 10 ? "0" + std::to_string(number) : std::to_string(number);
}

bool ensureBackground(const std::string &folder, std::string &error)
{
    std::string path = joinPath(folder, "backgrnd.jpg");
    struct stat st;
    // Anything at that name counts as present, even a link or a folder, and it is kept as it is.
    if (::lstat(path.c_str(), &st) == 0)
        return true; // there is one (or something of that name the user put there)
    // A pale paper texture: a soft vertical band on the left over a warm white.
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor(0xfb, 0xf8, 0xf0));
    QPainter painter(&image);
    painter.fillRect(0, 0, 14, 128, QColor(0xe8, 0xe0, 0xcc));
    painter.setPen(QColor(0xf2, 0xec, 0xdf));
    for (int y = 0; y < 128; y += 4)
        painter.drawLine(14, y, 127, y);
    painter.end();
    // The picture goes through the same durable write and options as the pages, so a failed write
    // leaves no partial picture in place.
    const suite::FileWrite written = suite::writeFileDurably(path, [&image](QIODevice &file) {
        return image.save(&file, "JPG", 85);
    }, pageWriteOptions());
    if (!written)
        error = written.outcome == suite::FileWrite::Outcome::NotMade ? "the picture could not be made"
                                                                      : written.reason.toStdString();
    return bool(written);
}

// ---- report sets ------------------------------------------------------------------------------

ReportSets::ReportSets(Prompter &prompter, std::string programVersion)
    : now(currentDateTime), prompter_(prompter), programVersion_(std::move(programVersion))
{
}

bool ReportSets::SetUpReportFiles(ReportRunOptions &options, ReportSetFiles &files)
{
    const std::string &folder = options.ReportDir;
    // One time stamp per set, taken before any check, so the footer and the pages of a set show
    // the same time.
    files.Prepared = now();
    files.FooterLine = "<p align=right><font size=-1><b>Prepared: </b>" + files.Prepared +
                       "</font></p>";
    // The folder is checked before anything in it is deleted or written.
    if (!isUsableReportFolder(folder)) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred setting up the files for the reports\r\n"
                       "Error: 76 Path not found: " +
                           pageText(folder) + "\r\nReport preparation aborted!",
                       BoxIcon::Critical);
        return false;
    }
    deleteReportTempFiles(folder);
    if (std::string error; !ensureBackground(folder, error)) {
        prompter_.tell(ProgramTitle,
                       "An error has occurred setting up the files for the reports\r\n"
                       "Error: 61 " +
                           error + ": " + pageText(joinPath(folder, "backgrnd.jpg")) +
                           "\r\nReport preparation aborted!",
                       BoxIcon::Critical);
        return false;
    }

    // Single mode with existing pages: Yes switches this request to multiple mode, No deletes
    // every regular ".htm" file in the folder, whatever its name, and Cancel or any other answer
    // aborts.
    if (!options.Multi) {
        bool anyPage = false;
        for (const QString &name : entryNames(folder))
            if (endsWithIgnoringCase(name, ".htm") &&
                QFileInfo(q(joinPath(folder, name.toStdString()))).isFile())
                anyPage = true;
        if (anyPage) {
            BoxAnswer answer = prompter_.ask(
                ProgramTitle,
                "There are existing report files in the " + pageText(folder) +
                    " directory and you have not selected the option to allow multiple reports "
                    "sets in the directory\r\n\r\nDo you wish to allow multiple reports sets in "
                    "the directory?\r\n\r\n   Select\r\n      'Yes' to allow multiple sets.\r\n"
                    "      'No' to delete the existing reports.\r\n"
                    "      'Cancel' to abort report preparation.\r\n",
                BoxIcon::Question, BoxButtons::YesNoCancel);
            if (answer == BoxAnswer::Yes)
                options.Multi = true;
            else if (answer == BoxAnswer::No)
                deleteFilesWithSuffix(folder, ".htm");
            else
                return false;
        }
    }

    files.MultiInUse = options.Multi;
    // Single mode, or multiple mode with no set listed, always writes set 01.
    std::string nn = "01";
    files.IndexLinkPrefix.clear();
    if (options.Multi) {
        ListReportSets(folder);
        // Multiple mode was asked for but no set exists: the run falls back to single mode with no
        // [Index] link.
        if (list.empty()) {
            files.MultiInUse = false;
        } else {
            files.IndexLinkPrefix = IndexLink;
            const FilesIgnoringCase existing = regularFilesIgnoringCase(folder);
            int number = 1;
            // The first free number is taken. Example: with index01 and index03 present, 1 is
            // taken, 2 is not, so the new set is "02" and fills the gap.
            while (!namesIgnoringCase(existing, "index" + setNumberText(number) + ".htm").empty())
                ++number;
            nn = setNumberText(number);
            // The new set joins the list with its file name only; its title, time and info stay
            // empty until they are read back from its page.
            list.push_back({{}, {}, {}, "index" + nn + ".htm"});
        }
    }
    // Detail pages with the new set's number but without its summary page are what is left of
    // a set that never became whole (a run ended while it wrote them): no list shows them, and
    // a page the new set does not write must not stay beside it.
    deleteSetPages(folder, regularFilesIgnoringCase(folder), nn,
                   {"all", "good", "skip", "broke", "cant", "warn"});
    // Sets both the bare file name, used in links, and the full path, used for writing.
    auto set = [&](std::string &path, std::string &file, const char *word) {
        file = word + nn + ".htm";
        path = joinPath(folder, file);
    };
    set(files.SummaryPath, files.SummaryFile, "index");
    set(files.AllPath, files.AllFile, "all");
    set(files.GoodPath, files.GoodFile, "good");
    set(files.SkipPath, files.SkipFile, "skip");
    set(files.BrokePath, files.BrokeFile, "broke");
    set(files.CantPath, files.CantFile, "cant");
    set(files.WarnPath, files.WarnFile, "warn");
    return true;
}

void ReportSets::ListReportSets(const std::string &folder)
{
    // The list is rebuilt from scratch, and its entries carry file names only.
    list.clear();
    for (const QString &name : entryNames(folder)) {
        const QString lower = name.toLower();
        // Names are lowered before the test, so "Index02.HTM" is listed; "index.htm" itself, the
        // index of sets, is not.
        if (!lower.startsWith("index") || !lower.endsWith(".htm") || lower == "index.htm")
            continue;
        if (!QFileInfo(q(joinPath(folder, name.toStdString()))).isFile())
            continue;
        list.push_back({{}, {}, {}, name.toStdString()});
    }
}

bool ReportSets::ReadReportSetMarkers(const std::string &folder)
{
    const std::string title = std::string(MarkerPrefix) + "Test Title: ";
    const std::string prepared = std::string(MarkerPrefix) + "Prepared: ";
    const std::string info = std::string(MarkerPrefix) + "Info: ";
    // The first summary page that cannot be read aborts with a box; the entries before it are
    // already filled in.
    for (ReportSetEntry &set : list) {
        QFile file(q(joinPath(folder, set.SummaryFileName)));
        if (!file.open(QIODevice::ReadOnly)) {
            prompter_.tell(ProgramTitle,
                           "An error has occurred retrieving current information on reports.\r\n"
                           "Error: 53 " +
                               file.errorString().toStdString() + "\r\nCurrent process aborted!!",
                           BoxIcon::Critical);
            return false;
        }
        bool haveTitle = false, havePrepared = false, haveInfo = false;
        // Reading stops once all three markers are found. Only the first occurrence of each marker
        // counts, and a missing marker leaves its field unchanged.
        while (!file.atEnd() && !(haveTitle && havePrepared && haveInfo)) {
            std::string line = file.readLine().toStdString();
            // Pages are written with CR LF, so both characters are stripped before the prefix
            // test.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (!haveTitle && line.rfind(title, 0) == 0) {
                set.TestTitle = markerRest(line, title.size());
                haveTitle = true;
            } else if (!havePrepared && line.rfind(prepared, 0) == 0) {
                set.Prepared = markerRest(line, prepared.size());
                havePrepared = true;
            } else if (!haveInfo && line.rfind(info, 0) == 0) {
                set.Info = markerRest(line, info.size());
                haveInfo = true;
            }
        }
    }
    return true;
}

// Always returns false, so callers can return its result directly.
bool ReportSets::updateError(const std::string &text)
{
    prompter_.tell(ProgramTitle,
                   "An error has occurred while updating information on reports.\r\nError: " +
                       text + "\r\nCurrent process aborted!!",
                   BoxIcon::Critical);
    return false;
}

bool ReportSets::AddIndexLinkToFirstSet(const std::string &folder)
{
    // The first set is looked up ignoring case and opened by its real name.
    const std::vector<std::string> first =
        namesIgnoringCase(regularFilesIgnoringCase(folder), "index01.htm");
    if (first.empty())
        return true;
    const std::string path = joinPath(folder, first.front());
    QFile in(q(path));
    if (!in.open(QIODevice::ReadOnly))
        return updateError("53 " + in.errorString().toStdString());
    // Only a navigation line with "[Summary]" right after the marker, meaning one without an
    // [Index] link yet, is matched. A line that already has the link is left as it is, so repeated
    // calls change nothing more.
    std::string marked = std::string(NavigationMarker) + "[Summary]";
    // The new page replaces the old one by a rename; the old one is never deleted first.
    PageFile out(path);
    // The old page is still open for reading while the new one is written beside it; the commit
    // renames the new one over it.
    if (!out.open())
        return updateError(out.errorLine());
    while (!in.atEnd()) {
        std::string line = in.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.rfind(marked, 0) == 0)
            line = std::string(NavigationMarker) + IndexLink + "[Summary]";
        out.line(line);
    }
    if (!out.commit())
        return updateError(out.errorLine());
    return true;
}

void ReportSets::headingLines(PageFile &page, const std::string &folder,
                              const std::string &prepared)
{
    page.line(std::string("<!-- **Trawlix** - Page Title: ") + ProgramTitle +
              " - Report Index -->");
    page.line("<!-- **Trawlix** - Prepared: " + markerValue(prepared) + " -->");
    page.line("<!-- **Trawlix** - FileName: " + markerValue(joinPath(folder, "index.htm")) +
              " -->");
    page.line("</head>");
    page.line("<body background=\"backgrnd.jpg\" vlink=FF0000>");
    page.line("<table width = 100%><tr>");
    page.line(std::string("<td valign=top width = 50%><b>") + ProgramTitle + "<br>Version " +
              programVersion_ + "</b></td>");
    page.line("<td valign=top align=right width = 50%><b>Corvane Software</b></td>");
    page.line("</tr></table>");
}

bool ReportSets::WriteReportIndex(const std::string &folder)
{
    // One time stamp serves both the Prepared marker and the footer.
    std::string prepared = now();
    PageFile page(joinPath(folder, "index.htm"));
    if (!page.open())
        return updateError(page.errorLine());
    page.line("<html><head>");
    page.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    page.line(std::string("<title>") + ProgramTitle + " - Report Index</title>");
    headingLines(page, folder, prepared);
    page.line("<center><table BORDER cellpadding = 10>");
    page.line(std::string("<tr><td align=middle><font size=5><b>") + ProgramTitle +
              "</b></font><br>");
    page.line("<font size=4><b>Report Index</b></font>");
    page.line("</td></tr></table></center><p>");
    page.line("<center><table BORDER cellpadding = 5>");
    page.line("<tr><td align=middle><b>Prepared</b></td><td align=middle><b>Test Title</b></td>"
              "<td align=middle><b>Grouping and Sort Options</b></td></tr>");
    // Every value read back from the summary pages is escaped before it goes into the table.
    for (const ReportSetEntry &set : list)
        page.line("<tr><td align=middle>" + EscapeHTML(set.Prepared) +
                  "</td><td align=middle> <a href=\"" + EscapeHTML(set.SummaryFileName) + "\">" +
                  EscapeHTML(set.TestTitle) + "</a></td><td>" + EscapeHTML(set.Info) +
                  "</td></tr>");
    page.line("</table></center>");
    page.line("<p align=right><font size=-1><b>Prepared: </b>" + prepared + "</font></p>");
    page.line("</body></html>");
    if (!page.commit())
        return updateError(page.errorLine());
    return true;
}

bool ReportSets::WriteSingleSetIndex(const std::string &folder)
{
    std::string prepared = now();
    PageFile page(joinPath(folder, "index.htm"));
    if (!page.open())
        return updateError(page.errorLine());
    page.line("<html><head>");
    page.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    // Single mode always uses number 01, so the index forwards there at once.
    page.line("<meta http-equiv=\"REFRESH\" content=\"0;URL=index01.htm\">");
    page.line(std::string("<title>") + ProgramTitle + " - Report Index</title>");
    headingLines(page, folder, prepared);
    page.line(std::string("<center><h2>") + ProgramTitle +
              " - Report Index</h2></center><hr>");
    page.line("<center>This should automatically load<br><a href=\"index01.htm\">index01.htm</a>"
              "<br>since there is only one set of reports</center><hr></body></html>");
    if (!page.commit())
        return updateError(page.errorLine());
    return true;
}

bool ReportSets::DeleteReportSets(const std::string &folder, int first, int last)
{
    // With nothing listed, nothing is deleted and the index is not rewritten.
    if (list.empty())
        return true;
    // The range is clamped to the list: a negative first becomes 0, a last past the end becomes
    // the last index, and first > last deletes nothing but still relinks, relists and rewrites.
    first = std::max(first, 0);
    last = std::min(last, int(list.size()) - 1);
    const FilesIgnoringCase existing = regularFilesIgnoringCase(folder);
    for (int i = first; i <= last; ++i) {
        const std::string &summary = list[size_t(i)].SummaryFileName;
        // Drops "index" and ".htm": "index03.htm" (11 characters) gives substr(5, 2) = "03", and
        // "index100.htm" gives "100".
        const std::string number = summary.substr(5, summary.size() - 9); // such as "03"
        // "index" comes first, so a set's summary goes before its detail pages and no listed
        // summary is left pointing at a deleted page.
        deleteSetPages(folder, existing, number,
                       {"index", "all", "broke", "cant", "skip", "warn", "good"});
    }
    // Whatever set 01 is left in the folder gets its [Index] link, since the folder may still hold
    // several sets.
    if (!AddIndexLinkToFirstSet(folder))
        return false;
    ListReportSets(folder);
    // The index is rewritten only when every summary page has been read back.
    return ReadReportSetMarkers(folder) && WriteReportIndex(folder);
}

} // namespace trawlix
