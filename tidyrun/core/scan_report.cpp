/*
 * Writes the scan report. LogLine builds one line of text and places it in columns the way old
 * print statements did. ScanReport adds CR LF to each finished line, appends it to the open log
 * and flushes it at once. Every section method only builds LogLine values and hands them to
 * line(), so the order of calls sets the order of sections in the file. Until open succeeds,
 * line() writes nothing. The first failed write clears healthy_ and keeps that write's errno;
 * later failures leave the stored errno as it was.
 */
#include "tidyrun/core/scan_report.h"

#include <algorithm>
#include <cerrno>

namespace tidyrun {

// The column is 1-based and counts only the text after the last line break, so it starts again
// after a tab has wrapped: "abc" gives 4 and "ab\r\nx" gives 2.
int LogLine::column() const
{
    const auto cut = text_.rfind('\n');
    const size_t start = cut == std::string::npos ? 0 : cut + 1;
    return int(text_.size() - start) + 1;
}

LogLine &LogLine::text(std::string_view s)
{
    text_.append(s);
    return *this;
}

// When the text already stands past the target, a CR LF is added and the blanks are counted from
// column 1. So tab(40) at column 45 starts a new line of 39 blanks, and tab(40) at column 40 adds
// nothing.
LogLine &LogLine::tab(int target)
{
    int col = column();
    if (col > target) {
        text_ += "\r\n";
        col = 1;
    }
    text_.append(size_t(target - col), ' ');
    return *this;
}

// Zones start at columns 1, 15, 29 and so on. From column 24, next is (23/14+1)*14+1 = 29, so 5
// blanks are added. From column 15, a zone start, the text still moves a whole zone on to 29.
LogLine &LogLine::zone()
{
    const int col = column();
    const int next = ((col - 1) / 14 + 1) * 14 + 1;
    text_.append(size_t(next - col), ' ');
    return *this;
}

// A number that is not negative gets a blank where a minus sign would stand, and every number gets
// a blank after it: 7 gives " 7 " and -3 gives "-3 ".
LogLine &LogLine::number(int64_t n)
{
    text_ += (n < 0 ? "" : " ") + std::to_string(n) + " ";
    return *this;
}

ScanReport::~ScanReport()
{
    if (file_)
        std::fclose(file_);
}

// Append mode keeps the logs of earlier runs in the file. Binary mode writes the CR LF pairs
// exactly as given. Each call to open also resets healthy_ and error_.
bool ScanReport::open(const std::string &path)
{
    file_ = std::fopen(path.c_str(), "ab");
    healthy_ = file_ != nullptr;
    error_ = file_ ? 0 : errno;
    return file_ != nullptr;
}

// Nothing is written while no file is open.
void ScanReport::line(const LogLine &l)
{
    if (!file_)
        return;
    const std::string out = l.str() + "\r\n";
    // errno is cleared first, so a failed write or flush that sets no errno is kept as error 0.
    errno = 0;
    // The flush after every line makes the file hold each line so far, even if the run stops part
    // way.
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0) {
        if (healthy_)
            error_ = errno;
        healthy_ = false;
    }
}

// The checked lambda prints a label, its count and "Checked: True/False" at column 40. The
// dontDump lambda prints the same without a count.
void ScanReport::head(const ReportHead &h)
{
    const auto checked = [&](const char *label, int64_t count, bool on) {
        line(LogLine().text(label).number(count).tab(40).text("Checked: ").boolean(on));
    };
    const auto dontDump = [&](const char *label, bool on) {
        line(LogLine().text(label).tab(40).text("Checked: ").boolean(on));
    };
    line("Tidyrun Scan Report - Tidyrun.log, Quillmere");
    line();
    line(LogLine().tab(32).text(" - Scan Report - "));
    line(LogLine().tab(32).text("-----------------"));
    line();
    line(LogLine()
             .text("Today: ")
             .text(h.locale.toString(h.now.date(), QLocale::ShortFormat).toStdString())
             .tab(50)
             .text("Time now: ")
             .text(h.locale.toString(h.now.time(), QLocale::ShortFormat).toStdString()));
    line();
    // Both page labels are 23 characters long, so zone() moves each count from column 24 to 29.
    // The 15-character image labels reach column 29 in the same way, so all four counts line up.
    line(LogLine().text("(S)HTM(L) Web Folders: ").zone().number(h.htmlFolders).tab(40).text("Web Root: ").text(h.webRoot));
    line(LogLine().text("(S)HTM(L) Files:       ").zone().number(h.htmlFiles));
    line("------------------");
    line(LogLine().text("Image Folders: ").zone().number(h.imageFolders).tab(40).text("Images Root: ").text(h.imagesRoot));
    line(LogLine().text("Image Files:   ").zone().number(h.imageFiles));
    line("------------------");
    line(LogLine().text("Dumping Root: ").tab(40).text(h.dumpRoot));
    line("------------------");
    line();
    checked("Midi Files:     ", h.mid, h.checkedMid);
    checked("Wav  Files:     ", h.wav, h.checkedWav);
    checked("Ra   Files:     ", h.ra, h.checkedRa);
    checked("Avi  Files:     ", h.avi, h.checkedAvi);
    checked("Mov  Files:     ", h.mov, h.checkedMov);
    checked("Mpg  Files:     ", h.mpg, h.checkedMpg);
    dontDump("Don't Dump WWW: ", h.dontDumpWeb);
    dontDump("Don't Dump Img: ", h.dontDumpImages);
    dontDump("Don't Dump Med: ", h.dontDumpMedia);
    dontDump("Don't Dump Aud: ", h.dontDumpAudio);
    line(std::string(81, '-'));
}

void ScanReport::unreadableFiles(const std::vector<std::pair<std::string, std::string>> &files, bool folders)
{
    line();
    line(folders ? "------Folder------------ Can NOT read -----------Reason-----------------"
                 : "-------File------------- Can NOT read -----------Reason-----------------");
    // A path longer than 57 characters pushes its reason to column 58 of the next line.
    for (const auto &[path, reason] : files)
        line(LogLine().text(path).tab(58).text(reason));
    line("- Nothing was moved. ------------------------------------------------------");
    line();
}

void ScanReport::missingImagesBegin()
{
    line();
    line("--------Image----------- Missing Images ----------Referenced at----------");
    line("----------------------- Media and  Audio --------------------------------");
}

void ScanReport::missingImage(const std::string &reference, int64_t number, const std::string &page)
{
    // A reference that reaches column 40 pushes the number onto the next line. The page then
    // starts at column 44, unless the number itself runs past that column.
    line(LogLine().text(reference).tab(40).number(number).tab(44).text(page));
}

void ScanReport::missingImagesEnd()
{
    line(std::string(72, '-'));
    line();
}

void ScanReport::dumpedImagesBegin(const std::string &folder)
{
    line();
    line("-----------From--------- Dumped   Images -------------To-----------------");
    line("------------------------ Media and Audio --------------------------------");
    line(LogLine().tab(25).text("Dumpfolder: ").text(folder));
}

void ScanReport::dumpedImage(const std::string &from, int64_t number, const std::string &name)
{
    line(LogLine().text(from).tab(58).number(number).tab(63).text(name));
}

void ScanReport::dumpedImagesEnd()
{
    line(std::string(72, '-'));
    line();
}

void ScanReport::notMoved(const std::string &from, const std::string &reason)
{
    line(LogLine().text(from).tab(58).text("NOT moved: ").text(reason));
}

void ScanReport::undone(const std::string &text)
{
    line();
    line("- Undo All... ---------------------------------------------------------------");
    // The loop runs while at is at most the size, so a text ending in '\n' writes a last empty
    // line, and an empty text writes one empty line. A '\r' before a '\n' stays at the end of its
    // line.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        line(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
}

void ScanReport::passedOver(const std::string &folder)
{
    line("Passed over " + folder + ": the file system's own folder, not the site's.");
}

void ScanReport::stoppedAt(const std::string &caption, const std::string &text, const std::string &step)
{
    line();
    line("Stopped: " + caption + " - " + text);
    line(step);
}

void ScanReport::linksBegin()
{
    line();
    line("-No:--File--------------- Missing Files ------------------------------");
}

void ScanReport::missingPage(int64_t number, const std::string &name)
{
    line(LogLine().number(number).text(" ").text(name));
}

void ScanReport::dumpedPagesBegin(const std::string &folder)
{
    line(std::string(74, '-'));
    line();
    line("-No:--File--------------- Dumped HTML files -------------------------------");
    line(LogLine().tab(26).text("Dump Folder: ").text(folder));
}

void ScanReport::dumpedPage(int64_t number, const std::string &from)
{
    line(LogLine().number(number).text(" ").text(from));
}

void ScanReport::linksEnd()
{
    line("- End of Job --------------------------------------------------------------");
}

// The tests are tried in order, and cases that match none of them fall through to the last line.
// For example, 50 pages with 5 images, or 10 pages with 10 images, both get the testing line. 600
// pages with exactly 500 images get "Medium Site presented."
const char *siteSizeLine(int64_t h, int64_t i)
{
    if (h > 500 && i > 500)
        return "Big Site presented. I like it!";
    if (h > 500 && i < 500)
        return "Moderate Site presented.";
    if (h > 100 && i > 100)
        return "Medium Site presented.";
    if (h > 10 && i > 10)
        return "Compact Site presented.";
    if (h < 10 && i < 10)
        return "Small Site presented.";
    return "I think you are testing the program only! OK? Let me know what You think!";
}

// sameRoots decides between praise with missing-file hints and the advice to use a common root.
// The Undo hint is left out only when nothing moved and at least one file failed; with both counts
// 0 it is still printed.
void ScanReport::observations(bool sameRoots, int64_t missingImages, int64_t missingPages,
                              int64_t htmlFiles, int64_t imageFiles, const std::string &dumpRoot,
                              int64_t moved, int64_t notMoved)
{
    line();
    line("Observations and Recomendations:");
    line();
    if (sameRoots) {
        line(LogLine().tab(30).text("Excellent Web Design"));
        if (missingImages > 0)
            line("Check your missing images");
        if (missingPages > 0)
            line("There are missing HTML files.");
        line();
    } else {
        line("Consider moving the Web to a common ROOT.");
        line();
    }
    line(siteSizeLine(htmlFiles, imageFiles));
    line();
    if (notMoved > 0) {
        line(LogLine().number(notMoved).text("file(s) could NOT be moved; they stay where they were (NOT moved, above)."));
        line();
    }
    if (moved == 0 && notMoved > 0)
        return;
    line("You can Undo now. Rename the " + dumpRoot + "/Log/Tidyrun.log" + " and rerun the program.");
    line("Then, compare the Runs");
    line();
}

} // namespace tidyrun
