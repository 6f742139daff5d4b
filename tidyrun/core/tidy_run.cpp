#include "tidyrun/core/tidy_run.h"

#include "tidyrun/core/folder_walk.h"
#include "tidyrun/core/page_reader.h"
#include "tidyrun/core/scan_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace tidyrun {

namespace {

std::string trimmedRoot(const std::string &root)
{
    const QString t = QString::fromStdString(root).trimmed();
    std::string r = t.toStdString();
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isIndexPage(const std::string &lowerName)
{
    return lowerName == "index.htm" || lowerName == "index.html" || lowerName == "index.shtm"
        || lowerName == "index.shtml";
}

// The boxes of a move that failed, when the failure stops the run; none when the file simply
// stays where it is and the run goes on.
std::optional<std::vector<Box>> stopBoxes(const MoveOutcome &move, const std::string &from)
{
    const auto box = [](const QString &caption, const char *text) {
        return Box{caption, QString::fromUtf8(text), BoxIcon::Critical};
    };
    switch (move.error) {
    case ENOSPC:
    case EDQUOT:
        return std::vector<Box>{box("61 Disk full", "Disk full!")};
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return std::vector<Box>{box("68 Device unavailable", "Device unavailable")};
    case EACCES:
    case EPERM:
    case EROFS:
        return std::vector<Box>{box("70 Permission denied", "Permision denied!")};
    case ENOENT:
    case ENOTDIR:
        if (!move.sourceError)
            return std::vector<Box>{box("76 Path not found", "Path not found!")};
        [[fallthrough]];
    case EEXIST:
    case EIO:
    case EBUSY:
    case ETXTBSY:
    case ENAMETOOLONG:
    case EMFILE:
    case ENFILE: {
        const QString paths = QString::fromStdString(from + " " + move.target);
        return std::vector<Box>{box(paths, "Bad file name,number, not found, already exist, already open!"),
                                box(paths, "Can NOT continue! Check the dumped stuff!")};
    }
    default:
        return std::nullopt;
    }
}

class Journal {
public:
    ~Journal()
    {
        if (file_)
            std::fclose(file_);
    }
    bool open(const std::string &path)
    {
        file_ = std::fopen(path.c_str(), "wb");
        return file_ != nullptr;
    }
    void record(const MoveRecord &move)
    {
        if (!file_)
            return;
        const std::string line = move.original + "\t" + move.dumped + "\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }

private:
    std::FILE *file_ = nullptr;
};

QString qs(const std::string &s) { return QString::fromStdString(s); }

} // namespace

std::string imagesDumpFolder(const std::string &dumpRoot, bool toDefault)
{
    return trimmedRoot(dumpRoot) + (toDefault ? "/" : "/Images/");
}

std::string pagesDumpFolder(const std::string &dumpRoot, bool toDefault)
{
    return trimmedRoot(dumpRoot) + (toDefault ? "/" : "/HTMLs/");
}

std::string logPath(const std::string &dumpRoot)
{
    return trimmedRoot(dumpRoot) + "/Log/Tidyrun.log";
}

std::string journalPath(const std::string &dumpRoot)
{
    return trimmedRoot(dumpRoot) + "/Log/Tidyrun.journal";
}

std::optional<Box> checkRequest(const RunRequest &request)
{
    const std::string web = trimmedRoot(request.webRoot);
    const std::string images = trimmedRoot(request.imagesRoot);
    const std::string dump = trimmedRoot(request.dumpRoot);
    if (web.empty())
        return Box{"Missing Important Data", "Please, make sure the ROOT HTM(L) folder is given!"};
    const Box badDump{"Bad Path Selection for Dumping Images...", "Select Other Dump Folder "};
    if (dump.empty() || images.empty())
        return badDump;
    const std::string realDump = realFolderPath(dump);
    if (isInside(realDump, realFolderPath(web)) || isInside(realDump, realFolderPath(images)))
        return badDump;
    if (request.settings.baseUrl.trimmed().isEmpty())
        return Box{"Base URL must be available...",
                   "Please, fill base URL in Options->Preferences and click Save Options!"};
    return std::nullopt;
}

RunOutcome runTidy(const RunRequest &request, RunObserver &observer, FileOps &ops,
                   const RunClock &clock, const std::atomic<bool> *stop)
{
    RunOutcome out;
    const auto refuse = [&](Box box) {
        out.end = RunOutcome::End::Refused;
        out.boxes.push_back(std::move(box));
        return out;
    };
    if (auto box = checkRequest(request))
        return refuse(*box);
    const RunSettings &settings = request.settings;
    const std::string web = trimmedRoot(request.webRoot);
    const std::string images = trimmedRoot(request.imagesRoot);
    const std::string dump = trimmedRoot(request.dumpRoot);

    // The dump folders (errors here show when the log cannot be opened).
    ops.makeFolders(dump);
    ops.makeFolders(dump + "/Images");
    ops.makeFolders(dump + "/HTMLs");
    ops.makeFolders(dump + "/Log");
    ops.remove(logPath(dump));
    ScanReport report;
    Journal journal;
    if (!report.open(logPath(dump)) || !journal.open(journalPath(dump)))
        return refuse({"Bad Path Selection for Dumping Images...",
                       "Can NOT write " + qs(logPath(dump))});

    // The walks.
    observer.caption("Scaning...");
    WalkOptions pageWalk;
    pageWalk.take = WalkOptions::Take::Pages;
    pageWalk.removeReadOnly = request.removeReadOnly;
    pageWalk.excluded.push_back(realFolderPath(dump));
    WalkOptions imageWalk = pageWalk;
    imageWalk.take = WalkOptions::Take::Images;
    imageWalk.types = settings.types;
    const WalkResult pages = walkFolders(web, pageWalk);
    const WalkResult imageFiles = walkFolders(images, imageWalk);
    RunCounts &counts = out.counts;
    counts.htmlFolders = int64_t(pages.folders.size());
    counts.htmlFiles = int64_t(pages.files.size());
    counts.imageFolders = int64_t(imageFiles.folders.size());
    counts.imageFiles = int64_t(imageFiles.files.size());

    ReportHead head;
    head.now = clock.now;
    head.locale = clock.locale;
    head.webRoot = web;
    head.imagesRoot = images;
    head.dumpRoot = dump;
    head.htmlFolders = counts.htmlFolders;
    head.htmlFiles = counts.htmlFiles;
    head.imageFolders = counts.imageFolders;
    head.imageFiles = counts.imageFiles;
    head.mid = pages.mid;
    head.wav = pages.wav;
    head.ra = pages.ra;
    head.avi = pages.avi;
    head.mov = pages.mov;
    head.mpg = pages.mpg;
    head.checkedMid = settings.types.mid;
    head.checkedWav = settings.types.wav;
    head.checkedRa = settings.types.ra;
    head.checkedAvi = settings.types.avi;
    head.checkedMov = settings.types.mov;
    head.checkedMpg = settings.types.mpg;
    head.dontDumpWeb = settings.dontDumpWeb;
    head.dontDumpImages = settings.dontDumpImages;
    head.dontDumpMedia = settings.dontDumpMedia;
    head.dontDumpAudio = settings.dontDumpAudio;
    report.head(head);
    if (!report.healthy())
        return refuse({"Bad Path Selection for Dumping Images...",
                       "Can NOT write " + qs(logPath(dump))});
    observer.caption("Scan Done!");
    observer.counted(counts.htmlFiles, counts.imageFiles);
    observer.caption("Working...");

    if (counts.htmlFolders == 0 || counts.imageFolders == 0 || counts.htmlFiles == 0
        || counts.imageFiles == 0) {
        out.finalCaption = "Nothing to do!...Click Exit, then change strategy..";
        return refuse({"Exiting by force...Please, retry!", "Something wrong with my indexes!"});
    }
    observer.caption("Working...Collecting HTML Files...");
    observer.caption("Working...Collecting Images...");

    // Reading the pages: the names each page uses (once per page) and its links.
    struct Reference {
        std::string name;
        size_t page;
    };
    std::vector<Reference> references;
    std::vector<std::vector<std::string>> pageLinks(pages.files.size());
    // Other readings of the pages' text: they keep a file or page, but nothing is missing by them.
    std::vector<std::string> otherReferences, otherLinks;
    observer.pagePanel(true, "Current Image File:", "Current HTM(L) File:", counts.htmlFiles);
    int lastPercent = -1;
    for (size_t i = 0; i < pages.files.size(); ++i) {
        if (stop && stop->load())
            return refuse({"Tidyrun", "Stopped before anything moved."});
        PageReading reading = readPage(readWhole(pages.files[i]), settings.types);
        std::unordered_set<std::string> seen;
        int64_t count = 0;
        for (std::string &name : reading.references) {
            if (!seen.insert(lowerCase(name)).second)
                continue;
            ++count;
            references.push_back({std::move(name), i});
        }
        pageLinks[i] = std::move(reading.links);
        std::move(reading.otherReferences.begin(), reading.otherReferences.end(), std::back_inserter(otherReferences));
        std::move(reading.otherLinks.begin(), reading.otherLinks.end(), std::back_inserter(otherLinks));
        observer.pageProgress(int64_t(i) + 1, references.empty() ? QString() : qs(references.back().name),
                              qs(pages.files[i]), count);
        const int percent = int((i + 1) * 100 / pages.files.size());
        if (percent != lastPercent) {
            lastPercent = percent;
            observer.caption(QString("Collecting Images - %1%").arg(percent));
        }
    }
    observer.pagePanel(false, {}, {}, 0);
    // Stylesheets keep what they use; they report nothing missing.
    std::vector<std::string> styleReferences;
    for (const std::string &sheet : pages.stylesheets)
        for (std::string &name : readPage(readWhole(sheet), settings.types, TextKind::Stylesheet).references)
            styleReferences.push_back(std::move(name));

    // Matching: a name counts once, in any letter case, written or %-decoded.
    observer.caption("Working...Marking Duplicates...");
    std::vector<const Reference *> unique;
    {
        std::unordered_set<std::string> seen;
        for (const Reference &r : references)
            if (seen.insert(lowerCase(r.name)).second)
                unique.push_back(&r);
    }
    observer.caption("Working...Marking files...");
    std::unordered_set<std::string> imageNames;
    for (const std::string &path : imageFiles.files)
        imageNames.insert(lowerCase(stripImageName(path)));
    std::unordered_set<std::string> kept;
    const auto keep = [&](const std::string &name) {
        const std::string plain = lowerCase(name), decoded = lowerCase(percentDecoded(name));
        kept.insert(plain);
        kept.insert(decoded);
        return imageNames.count(plain) > 0 || imageNames.count(decoded) > 0;
    };
    report.missingImagesBegin();
    for (const Reference *r : unique) {
        if (keep(r->name))
            continue;
        ++counts.missingImages;
        report.missingImage(r->name, counts.missingImages, pages.files[r->page]);
    }
    report.missingImagesEnd();
    for (const std::string &name : styleReferences)
        keep(name);
    for (const std::string &name : otherReferences)
        keep(name);

    if (stop && stop->load())
        return refuse({"Tidyrun", "Stopped before anything moved."});

    // Dumping the images no page names.
    out.dumpStarted = true;
    observer.moving(true);
    const auto failed = [&](const MoveOutcome &move, const std::string &from) {
        auto boxes = stopBoxes(move, from);
        if (!boxes)
            return false;
        out.end = RunOutcome::End::Stopped;
        out.boxes = std::move(*boxes);
        return true;
    };
    const auto finishStopped = [&] {
        observer.moving(false);
        return out;
    };
    observer.caption("Dumping Images...");
    const std::string imageTarget = imagesDumpFolder(dump, settings.dumpToDefault);
    report.dumpedImagesBegin(imageTarget);
    for (const std::string &path : imageFiles.files) {
        const std::string name = stripImageName(path);
        if (kept.count(lowerCase(name)))
            continue;
        const FileKind kind = kindOfName(name);
        if ((kind == FileKind::Image && settings.dontDumpImages)
            || (isMedia(kind) && settings.dontDumpMedia) || (isAudio(kind) && settings.dontDumpAudio)
            || request.scanOnly)
            continue;
        const MoveOutcome move = moveIntoFolder(ops, path, imageTarget, name);
        if (move.error) {
            if (failed(move, path)) {
                report.dumpedImagesEnd();
                return finishStopped();
            }
            continue;
        }
        out.moves.push_back({path, move.target});
        journal.record(out.moves.back());
        ++counts.dumpedImages;
        report.dumpedImage(path, counts.dumpedImages, stripImageName(move.target));
    }
    report.dumpedImagesEnd();

    // The links: which pages some page links to.
    observer.caption("Collecting Links...");
    observer.pagePanel(true, "Current Link:", "Current HTM(L) file:", counts.htmlFiles);
    const std::string base = lowerCase(settings.baseUrl.trimmed().toStdString());
    std::vector<std::string> linkNames; // distinct, lower case, in order found
    std::unordered_set<std::string> linkSet;
    std::vector<std::string> linkWritten; // as written, for the report
    bool folderLinked = false;
    for (size_t i = 0; i < pages.files.size(); ++i) {
        for (const std::string &link : pageLinks[i]) {
            std::string rest = link;
            const auto at = base.empty() ? std::string::npos : lowerCase(link).find(base);
            if (at != std::string::npos)
                rest = link.substr(at + base.size());
            else if (link.find(':') != std::string::npos) {
                out.externalLinks.emplace_back(link, pages.files[i]);
                continue;
            }
            ++counts.links;
            rest = percentDecoded(rest.substr(0, rest.find_first_of("?#")));
            const std::string name = stripImageName(rest);
            if (name.empty()) {
                folderLinked = true;
                continue;
            }
            if (linkSet.insert(lowerCase(name)).second) {
                linkNames.push_back(lowerCase(name));
                linkWritten.push_back(name);
            }
        }
        observer.pageProgress(int64_t(i) + 1, {}, qs(pages.files[i]), counts.links);
    }
    for (const std::string &link : otherLinks)
        linkSet.insert(lowerCase(stripImageName(percentDecoded(link.substr(0, link.find_first_of("?#"))))));
    std::vector<bool> linked(pages.files.size(), false);
    std::unordered_map<std::string, size_t> firstPageNamed;
    for (size_t i = 0; i < pages.files.size(); ++i) {
        const std::string name = lowerCase(stripImageName(pages.files[i]));
        firstPageNamed.emplace(name, i);
        const bool rootIndex = isIndexPage(name) && pages.files[i] == pages.folders.front() + stripImageName(pages.files[i]);
        if (rootIndex) {
            linked[i] = true;
            out.linkedPages.push_back(pages.files[i]);
        }
        if (linkSet.count(name) || (folderLinked && isIndexPage(name)))
            linked[i] = true;
    }
    report.linksBegin();
    for (size_t k = 0; k < linkNames.size(); ++k) {
        const auto found = firstPageNamed.find(linkNames[k]);
        if (found == firstPageNamed.end()) {
            ++counts.missingHtml;
            report.missingPage(counts.missingHtml, linkWritten[k]);
        } else if (std::find(out.linkedPages.begin(), out.linkedPages.end(), pages.files[found->second])
                   == out.linkedPages.end()) {
            out.linkedPages.push_back(pages.files[found->second]);
        }
    }
    if (folderLinked)
        for (size_t i = 0; i < pages.files.size(); ++i)
            if (isIndexPage(lowerCase(stripImageName(pages.files[i])))
                && std::find(out.linkedPages.begin(), out.linkedPages.end(), pages.files[i]) == out.linkedPages.end())
                out.linkedPages.push_back(pages.files[i]);

    if (!settings.dontDumpWeb) {
        observer.caption("Dumping HTML Files...");
        const std::string pageTarget = pagesDumpFolder(dump, settings.dumpToDefault);
        report.dumpedPagesBegin(pageTarget);
        for (size_t i = 0; i < pages.files.size(); ++i) {
            if (linked[i] || request.scanOnly)
                continue;
            const std::string &path = pages.files[i];
            const std::string name = stripImageName(path);
            const MoveOutcome move = moveIntoFolder(ops, path, pageTarget, name);
            if (move.error) {
                if (failed(move, path)) {
                    report.linksEnd();
                    observer.pagePanel(false, {}, {}, 0);
                    return finishStopped();
                }
                continue;
            }
            out.moves.push_back({path, move.target});
            journal.record(out.moves.back());
            ++counts.dumpedHtml;
            const std::string dumpedName = stripImageName(move.target);
            report.dumpedPage(counts.dumpedHtml, dumpedName == name ? path : path + " -> " + dumpedName);
        }
    }
    report.linksEnd();
    observer.pagePanel(false, {}, {}, 0);
    observer.moving(false);

    report.observations(web == images, counts.missingImages, counts.missingHtml, counts.htmlFiles,
                        counts.imageFiles, dump);
    return out;
}

UndoReport undoMoves(const std::vector<MoveRecord> &moves, FileOps &ops)
{
    UndoReport report;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (ops.exists(it->original)) {
            report.leftAlone.push_back(it->original);
            continue;
        }
        const MoveOutcome move = moveTo(ops, it->dumped, it->original);
        if (move.error)
            report.failed.push_back(it->original);
        else
            ++report.restored;
    }
    return report;
}

} // namespace tidyrun
