#include "tidyrun/core/tidy_run.h"

#include "tidyrun/core/folder_walk.h"
#include "tidyrun/core/journal_lock.h"
#include "tidyrun/core/link_target.h"
#include "tidyrun/core/name_index.h"
#include "tidyrun/core/page_reader.h"
#include "tidyrun/core/scan_report.h"
#include "tidyrun/core/undo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unistd.h>

namespace tidyrun {

namespace {

// The root as an absolute path (relative to the working folder), so that what the journal
// records can be undone from any working folder. ".." is kept: the system resolves it.
std::string absoluteRoot(const std::string &root)
{
    if (root.empty() || root.front() == '/')
        return root;
    std::string rest = root;
    while (rest.rfind("./", 0) == 0)
        rest.erase(0, 2);
    char *here = ::getcwd(nullptr, 0);
    if (!here)
        return root;
    const std::string cwd = here;
    std::free(here);
    if (rest.empty() || rest == ".")
        return cwd;
    return (cwd == "/" ? "" : cwd) + "/" + rest;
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
        return std::vector<Box>{box("68 Device unavailable", "Device unavailable")};
    case ENOMEDIUM:
        return std::vector<Box>{box("71 Disk not ready", "Disk not ready!")};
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

QString qs(const std::string &s) { return QString::fromStdString(s); }

std::string reasonOf(int error) { return fileOpReason(error); }

// The file operations of the run, passed on as they are; the last one that failed is kept, so
// that a move that stops the run can name the step that failed.
class StepRecorder : public ForwardingOps {
public:
    explicit StepRecorder(FileOps &ops) : ForwardingOps(ops) {}

    // "the copy to /dump/Images/.tidyrun-1-1.part failed: Permission denied" when the last step
    // that failed since the last forget() failed with `error`; else empty.
    std::string lastFailure(int error) const { return error == failureError_ ? failure_ : std::string(); }
    void forget()
    {
        failure_.clear();
        failureError_ = 0;
    }

    int rename(const std::string &from, const std::string &to) override
    {
        return record(inner_.rename(from, to), "the rename to " + to);
    }
    int copy(const std::string &from, const std::string &to) override
    {
        return record(inner_.copy(from, to), "the copy to " + to);
    }
    int remove(const std::string &path) override { return record(inner_.remove(path), "the delete of " + path); }
    int makeFolders(const std::string &path) override
    {
        return record(inner_.makeFolders(path), "the making of the folder " + path);
    }
    int syncFolder(const std::string &folder) override
    {
        return record(inner_.syncFolder(folder), "the sync of the folder " + folder);
    }
    int compare(const std::string &a, const std::string &b, bool &same) override
    {
        return record(inner_.compare(a, b, same), "the comparison of " + a + " with " + b);
    }

private:
    int record(int error, const std::string &step)
    {
        if (error) {
            failure_ = step + " failed: " + reasonOf(error);
            failureError_ = error;
        }
        return error;
    }
    std::string failure_;
    int failureError_ = 0;
};

// The run's file operations, with a page or stylesheet read as a server reads it: a symbolic
// link to a file is read as that file.
class ServedReads : public ForwardingOps {
public:
    using ForwardingOps::ForwardingOps;
    int readFile(const std::string &path, std::string &content) override
    {
        // The seam never follows a link (ELOOP): only then is the path looked at again.
        const int err = inner_.readFile(path, content);
        return err == ELOOP ? inner_.readFile(servedPath(path), content) : err;
    }
};

} // namespace

Box dumpRootInUse(const std::string &dumpRoot)
{
    return {"Dump Root in use", "Another Tidyrun is using the Dump Root " + qs(trimmedRoot(dumpRoot))
                                    + ". Nothing was moved; try again when it has finished."};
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
    // By what the folders are: a bind mount may show the Web Root under another path.
    if (liesInside(dump, web) || liesInside(dump, images))
        return badDump;
    // The walks never enter the dump: one that holds a root would hide that root's folders.
    const struct {
        const std::string &typed;
        const char *what;
    } roots[] = {{web, "Web Root"}, {images, "Images Root"}};
    for (const auto &root : roots)
        if (liesInside(root.typed, dump))
            return Box{badDump.caption, QString("The Dump Root %1 holds the %2 %3. ")
                                            .arg(qs(dump), root.what, qs(root.typed))
                                            + badDump.text};
    if (request.settings.baseUrl.trimmed().isEmpty())
        return Box{"Base URL must be available...",
                   "Please, fill base URL in Options->Preferences and click Save Options!"};
    return std::nullopt;
}

namespace {

// One run, phase by phase. Each phase answers false when the run ends there (the outcome then
// says how); runTidy calls them in order.
class TidyRun {
public:
    TidyRun(const RunRequest &request, RunObserver &observer, FileOps &ops, const RunClock &clock,
            const std::atomic<bool> *stop)
        : request_(request), settings_(request.settings), observer_(observer), ops_(ops),
          clock_(clock), stop_(stop), web_(absoluteRoot(trimmedRoot(request.webRoot))),
          images_(absoluteRoot(trimmedRoot(request.imagesRoot))), dump_(absoluteRoot(trimmedRoot(request.dumpRoot)))
    {
    }

    bool openDumpFolders();
    bool walkRoots();
    bool haveSomethingToDo();
    bool readPages();
    bool matchReferences();
    bool dumpImages();
    bool collectLinks();
    bool dumpPages();
    void writeObservations();
    // What a used link leads to is used too (the image files before their dump, the pages
    // before theirs).
    void keepImageLinkTargets();
    void keepPageLinkTargets();

    // The outcome, with a box that lists the files that could not be moved, if any.
    RunOutcome take();

private:
    // A name the pages use: its spelling at its first use (in `written_`) and that page, and
    // the last page (plus one) that counted it.
    struct NameUse {
        size_t at;
        uint32_t size;
        uint32_t page;
        uint32_t lastPage;
    };

    bool refuse(Box box)
    {
        out_.end = RunOutcome::End::Refused;
        out_.boxes.push_back(std::move(box));
        return false;
    }
    bool stopRequested() const { return stop_ && stop_->load(); }
    bool refuseStopped() { return refuse({"Tidyrun", "Stopped before anything moved."}); }
    Box cannotWriteLog() const
    {
        return {"Bad Path Selection for Dumping Images...", "Can NOT write " + qs(logPath(dump_))};
    }
    // True when the failed move stops the run (its boxes are then in the outcome). The first box
    // names the file and the step that failed on its next line, and so will the log.
    bool moveStops(const MoveOutcome &move, const std::string &from)
    {
        auto boxes = stopBoxes(move, from);
        if (!boxes)
            return false;
        const std::string failure = steps_.lastFailure(move.error);
        const std::string step = from + " - " + (failure.empty() ? "the move failed: " + reasonOf(move.error) : failure);
        Box &first = boxes->front();
        first.text += "\n" + qs(step);
        stoppedAt_ = {first.caption.toStdString(), first.text.section('\n', 0, 0).toStdString(), step};
        out_.end = RunOutcome::End::Stopped;
        out_.boxes = std::move(*boxes);
        observer_.moving(false);
        return true;
    }
    // Marks a name as used under each of its spellings (spellingsOf); true when an image file
    // carries one of them.
    bool keep(std::string_view name);
    // Reads a page or stylesheet; one that cannot be read is listed and reads as nothing.
    std::string readText(const std::string &path);
    // Ends the run before anything moves: the pages or folders that could not be read go to the
    // log and into the box.
    bool refuseUnreadable(const QString &caption, bool folders);
    // Moves one file into the dump, its journal entry written before and marked after.
    MoveOutcome moveToDump(const std::string &path, const std::string &folder, const std::string &name);
    // Dumps one file; one that moved is listed and `moved` counts and reports it. True when the
    // run ends there (the move stopped it, or the journal or the log could not be written).
    bool dumpOne(const std::string &path, const std::string &folder, const std::string &name,
                 const std::function<void(const MoveOutcome &)> &moved)
    {
        const MoveOutcome move = moveToDump(path, folder, name);
        if (!move.error) {
            out_.moves.push_back({path, move.target});
            moved(move);
        }
        if (!move.unsynced.empty()) {
            syncError_ = move.syncError;
            unsynced_ = move.unsynced;
            return true;
        }
        if ((move.error && moveStops(move, path)) || journalError_ || !report_.healthy())
            return true;
        if (move.error) {
            // The file stays where it was and the run goes on; the log and the closing box say so.
            out_.notMoved.emplace_back(path, reasonOf(move.error));
            report_.notMoved(path, out_.notMoved.back().second);
        }
        return !report_.healthy();
    }
    // Ends the run after a write of the log or the journal failed.
    bool stopOnWriteError(const std::string &path, int error)
    {
        return stopOn("Can NOT write ", path, error);
    }
    // Ends the run after a folder's entries could not be synced.
    bool stopOnSyncError(const std::string &folder, int error)
    {
        return stopOn("Can NOT sync the folder ", folder, error);
    }
    // Ends the run after what `failed` names ("Can NOT write ") went wrong for `path`.
    bool stopOn(const char *failed, const std::string &path, int error);
    // The run ends after a move: it stopped, or the journal or the log could not be written.
    bool endAfterMove()
    {
        if (syncError_)
            return stopOnSyncError(unsynced_, syncError_);
        if (journalError_)
            return stopOnWriteError(journalPath(dump_), journalError_);
        if (!stoppedAt_[0].empty()) {
            // The move's boxes say why the run stopped; a log that cannot take it is told after.
            report_.stoppedAt(stoppedAt_[0], stoppedAt_[1], stoppedAt_[2]);
            if (!report_.healthy())
                out_.boxes.push_back({qs(logPath(dump_)), "Can NOT write " + qs(logPath(dump_)) + ": "
                                                              + qs(reasonOf(report_.error()))});
            return false;
        }
        if (!report_.healthy())
            return stopOnWriteError(logPath(dump_), report_.error());
        return false;
    }
    bool logHealthy()
    {
        return report_.healthy() || stopOnWriteError(logPath(dump_), report_.error());
    }

    const RunRequest &request_;
    const RunSettings &settings_;
    RunObserver &observer_;
    FileOps &ops_;
    StepRecorder steps_{ops_}; // the moves' operations, each failure kept
    std::array<std::string, 3> stoppedAt_; // a stopping move's caption, text and step, for the log
    const RunClock &clock_;
    const std::atomic<bool> *stop_;
    const std::string web_, images_, dump_;

    RunOutcome out_;
    ScanReport report_;
    JournalLock lock_; // held from before the journal is opened until the run is over
    Journal journal_;
    WalkResult pages_, imageFiles_;
    // Every name the pages use, once in any letter case, numbered as in `uses_`.
    NameIndex referenceNames_;
    std::vector<NameUse> uses_;
    std::string written_;
    // Per page: its links, the links that may name a folder, its <base href>.
    std::vector<std::vector<std::string>> pageLinks_, folderLinks_;
    std::vector<std::string> pageBases_;
    std::vector<std::string> styleReferences_;
    // Other readings of the pages' text: they keep a file or page, but nothing is missing by them.
    std::vector<std::string> otherReferences_, otherLinks_;
    // The image files' names, the name of each file, and whether something uses a name.
    NameIndex imageNames_;
    std::vector<uint32_t> imageNameOf_;
    std::vector<char> imageNameUsed_;
    std::vector<bool> linked_;
    std::vector<std::pair<std::string, std::string>> unreadable_; // page or folder, reason
    int journalError_ = 0;
    int syncError_ = 0;
    std::string unsynced_;
};

RunOutcome TidyRun::take()
{
    const auto &notMoved = out_.notMoved;
    if (!notMoved.empty()) {
        QString text = "These files could NOT be moved and stay where they were:";
        const size_t shown = std::min<size_t>(notMoved.size(), 10);
        for (size_t i = 0; i < shown; ++i)
            text += "\n" + qs(notMoved[i].first) + ": " + qs(notMoved[i].second);
        if (notMoved.size() > shown)
            text += QString("\n... and %1 more (see Tidyrun.log)").arg(notMoved.size() - shown);
        out_.boxes.push_back({"Not moved", text, BoxIcon::Exclamation});
    }
    return std::move(out_);
}

std::string TidyRun::readText(const std::string &path)
{
    std::string text;
    if (const int err = ops_.readFile(path, text)) {
        unreadable_.emplace_back(path, reasonOf(err));
        text.clear();
    }
    return text;
}

MoveOutcome TidyRun::moveToDump(const std::string &path, const std::string &folder, const std::string &name)
{
    bool begun = false;
    journalError_ = 0;
    const auto record = [&](const std::string &target) {
        // A name taken between the look and the move: the entry before was not made.
        if (begun && (journalError_ = journal_.failed()))
            return journalError_;
        begun = false;
        if ((journalError_ = journal_.begin({path, target, false})))
            return journalError_;
        begun = true;
        return 0;
    };
    // The temporary name of a copy, so that a copy cut short can be found again.
    const auto part = [&](const std::string &temp) { return journalError_ = journal_.part(temp); };
    steps_.forget();
    const MoveOutcome move = moveIntoFolder(steps_, path, folder, name, record, part);
    if (begun) {
        const int err = move.error ? journal_.failed() : journal_.done();
        if (!journalError_)
            journalError_ = err;
    }
    return move;
}

bool TidyRun::stopOn(const char *failed, const std::string &path, int error)
{
    out_.end = out_.dumpStarted ? RunOutcome::End::Stopped : RunOutcome::End::Refused;
    const QString reason = error ? qs(": " + reasonOf(error)) : QString();
    out_.boxes = {{qs(path), failed + qs(path) + reason + ". "
                       + (out_.moves.empty() ? "Nothing was moved." : "Can NOT continue! Check the dumped stuff!")}};
    observer_.moving(false);
    return false;
}

// The dump folders, the lock, the log and the journal, before anything else: when another
// Tidyrun holds the Dump Root, or they cannot be written, nothing moves.
bool TidyRun::openDumpFolders()
{
    // The folders made here are synced into their parents with the journal.
    std::vector<std::string> made;
    for (std::string folder = dump_; !folder.empty() && folder != "/" && !ops_.exists(folder);
         folder = parentOf(folder))
        made.push_back(parentOf(folder));
    for (const std::string &folder : {dump_, dump_ + "/Images", dump_ + "/HTMLs", dump_ + "/Log"})
        if (const int err = ops_.makeFolders(folder))
            return stopOn("Can NOT make the folder ", folder, err);
    if (const int err = lock_.take(journalLockPath(dump_))) {
        if (err == EWOULDBLOCK)
            return refuse(dumpRootInUse(dump_));
        return stopOnWriteError(journalLockPath(dump_), err);
    }
    ops_.remove(logPath(dump_));
    if (!report_.open(logPath(dump_)))
        return refuse(cannotWriteLog());
    // Appended to: the moves of an earlier run that were not undone stay recorded.
    std::string earlier;
    if (const int err = journal_.open(journalPath(dump_), &earlier))
        return stopOnWriteError(journalPath(dump_), err);
    made.insert(made.begin(), {dump_ + "/Log", dump_});
    for (const std::string &folder : made)
        if (const int err = ops_.syncFolder(folder))
            return stopOnSyncError(folder, err);
    // Copies that a killed run or undo left under their temporary names go now.
    removeLeftCopies(parseJournal(earlier).parts, ops_, nullptr);
    return true;
}

// Both walks and the report's head.
bool TidyRun::walkRoots()
{
    observer_.caption("Scaning...");
    WalkOptions pageWalk;
    pageWalk.take = WalkOptions::Take::Pages;
    pageWalk.removeReadOnly = request_.removeReadOnly;
    pageWalk.excluded.push_back(realFolderPath(dump_));
    pageWalk.faults = request_.walkFaults;
    WalkOptions imageWalk = pageWalk;
    imageWalk.take = WalkOptions::Take::Images;
    imageWalk.types = settings_.types;
    pages_ = walkFolders(web_, pageWalk);
    imageFiles_ = walkFolders(images_, imageWalk);
    RunCounts &counts = out_.counts;
    counts.htmlFolders = int64_t(pages_.folders.size());
    counts.htmlFiles = int64_t(pages_.files.size());
    counts.imageFolders = int64_t(imageFiles_.folders.size());
    counts.imageFiles = int64_t(imageFiles_.files.size());

    ReportHead head;
    head.now = clock_.now;
    head.locale = clock_.locale;
    head.webRoot = web_;
    head.imagesRoot = images_;
    head.dumpRoot = dump_;
    head.htmlFolders = counts.htmlFolders;
    head.htmlFiles = counts.htmlFiles;
    head.imageFolders = counts.imageFolders;
    head.imageFiles = counts.imageFiles;
    head.mid = pages_.mid;
    head.wav = pages_.wav;
    head.ra = pages_.ra;
    head.avi = pages_.avi;
    head.mov = pages_.mov;
    head.mpg = pages_.mpg;
    head.checkedMid = settings_.types.mid;
    head.checkedWav = settings_.types.wav;
    head.checkedRa = settings_.types.ra;
    head.checkedAvi = settings_.types.avi;
    head.checkedMov = settings_.types.mov;
    head.checkedMpg = settings_.types.mpg;
    head.dontDumpWeb = settings_.dontDumpWeb;
    head.dontDumpImages = settings_.dontDumpImages;
    head.dontDumpMedia = settings_.dontDumpMedia;
    head.dontDumpAudio = settings_.dontDumpAudio;
    report_.head(head);
    std::set<std::string> passed; // a folder of both walks is named once
    for (const WalkResult *walk : {&pages_, &imageFiles_})
        for (const std::string &folder : walk->passedOver)
            if (passed.insert(folder).second)
                report_.passedOver(folder);
    if (!logHealthy())
        return false;
    // What only the pages of a folder that cannot be listed use would look unused: nothing moves.
    std::set<std::string> named; // a folder of both walks is named once
    for (const WalkResult *walk : {&pages_, &imageFiles_})
        for (const auto &[folder, err] : walk->unlisted)
            if (named.insert(folder).second)
                unreadable_.emplace_back(folder, reasonOf(err));
    if (!unreadable_.empty())
        return refuseUnreadable("Can NOT read a folder", true);
    observer_.caption("Scan Done!");
    observer_.counted(counts.htmlFiles, counts.imageFiles);
    observer_.caption("Working...");
    return true;
}

bool TidyRun::haveSomethingToDo()
{
    const RunCounts &counts = out_.counts;
    if (counts.htmlFolders == 0 || counts.imageFolders == 0 || counts.htmlFiles == 0
        || counts.imageFiles == 0) {
        out_.finalCaption = "Nothing to do!...Click Exit, then change strategy..";
        return refuse({"Exiting by force...Please, retry!", "Something wrong with my indexes!"});
    }
    observer_.caption("Working...Collecting HTML Files...");
    observer_.caption("Working...Collecting Images...");
    return true;
}

// Every page for the names it uses (once per page) and its links; then the stylesheets.
bool TidyRun::readPages()
{
    pageLinks_.resize(pages_.files.size());
    folderLinks_.resize(pages_.files.size());
    pageBases_.resize(pages_.files.size());
    // The encoding of the first page that loads a stylesheet, by the sheet's name in lower case.
    std::unordered_map<std::string, std::string> sheetEncodings;
    observer_.pagePanel(true, "Current Image File:", "Current HTM(L) File:", out_.counts.htmlFiles);
    int lastPercent = -1;
    std::string lastCounted;
    for (size_t i = 0; i < pages_.files.size(); ++i) {
        if (stopRequested())
            return refuseStopped();
        PageReading reading = readPage(readText(pages_.files[i]), settings_.types);
        int64_t count = 0; // the names this page uses, each once
        for (const std::string &name : reading.references) {
            const auto [id, added] = referenceNames_.add(name);
            if (added) {
                uses_.push_back({written_.size(), uint32_t(name.size()), uint32_t(i), 0});
                written_ += name;
            }
            if (uses_[id].lastPage == i + 1)
                continue;
            uses_[id].lastPage = uint32_t(i + 1);
            ++count;
            lastCounted = name;
        }
        pageLinks_[i] = std::move(reading.links);
        folderLinks_[i] = std::move(reading.folderLinks);
        pageBases_[i] = std::move(reading.base);
        for (const std::string &sheet : reading.stylesheets)
            sheetEncodings.emplace(lowerCase(sheet), reading.encoding);
        std::move(reading.otherReferences.begin(), reading.otherReferences.end(), std::back_inserter(otherReferences_));
        std::move(reading.otherLinks.begin(), reading.otherLinks.end(), std::back_inserter(otherLinks_));
        observer_.pageProgress(int64_t(i) + 1, qs(lastCounted), qs(pages_.files[i]), count);
        const int percent = int((i + 1) * 100 / pages_.files.size());
        if (percent != lastPercent) {
            lastPercent = percent;
            observer_.caption(QString("Collecting Images - %1%").arg(percent));
        }
    }
    observer_.pagePanel(false, {}, {}, 0);
    // Stylesheets keep what they use; they report nothing missing.
    for (const std::string &sheet : pages_.stylesheets) {
        const auto loadedBy = sheetEncodings.find(lowerCase(lastPathPart(sheet)));
        const std::string_view encoding = loadedBy == sheetEncodings.end() ? std::string_view() : loadedBy->second;
        for (std::string &name : readPage(readText(sheet), settings_.types, TextKind::Stylesheet, encoding).references)
            styleReferences_.push_back(std::move(name));
    }
    if (unreadable_.empty())
        return true;
    // What only an unreadable page names would be dumped: nothing moves.
    return refuseUnreadable("Can NOT read a page", false);
}

bool TidyRun::refuseUnreadable(const QString &caption, bool folders)
{
    report_.unreadableFiles(unreadable_, folders);
    QString text = "Nothing was moved, because Tidyrun can NOT read:";
    const size_t shown = std::min<size_t>(unreadable_.size(), 10);
    for (size_t i = 0; i < shown; ++i)
        text += "\n" + qs(unreadable_[i].first) + ": " + qs(unreadable_[i].second);
    if (unreadable_.size() > shown)
        text += QString("\n... and %1 more (see Tidyrun.log)").arg(unreadable_.size() - shown);
    return refuse({caption, text});
}

bool TidyRun::keep(std::string_view name)
{
    bool found = false;
    for (const std::string &spelling : spellingsOf(name))
        if (const uint32_t id = imageNames_.find(spelling); id != NameIndex::none) {
            imageNameUsed_[id] = true;
            found = true;
        }
    return found;
}

// A name counts once, in any letter case, written or %-decoded; a name no file carries is a
// missing image.
bool TidyRun::matchReferences()
{
    // The pages' names were counted once each as they were read.
    observer_.caption("Working...Marking Duplicates...");
    observer_.caption("Working...Marking files...");
    imageNames_.reserve(imageFiles_.files.size());
    imageNameOf_.reserve(imageFiles_.files.size());
    for (const std::string &path : imageFiles_.files)
        imageNameOf_.push_back(imageNames_.add(lastPathPart(path)).first);
    imageNameUsed_.assign(imageNames_.size(), false);
    report_.missingImagesBegin();
    for (const NameUse &use : uses_) {
        const std::string_view name(written_.data() + use.at, use.size);
        if (keep(name))
            continue;
        ++out_.counts.missingImages;
        report_.missingImage(std::string(name), out_.counts.missingImages, pages_.files[use.page]);
    }
    report_.missingImagesEnd();
    for (const std::string &name : styleReferences_)
        keep(name);
    for (const std::string &name : otherReferences_)
        keep(name);
    if (!logHealthy())
        return false;
    if (stopRequested())
        return refuseStopped();
    return true;
}

void TidyRun::keepImageLinkTargets()
{
    useLinkTargets(
        imageFiles_, [&](size_t k) { return bool(imageNameUsed_[imageNameOf_[k]]); },
        [&](size_t k) { imageNameUsed_[imageNameOf_[k]] = true; });
}

void TidyRun::keepPageLinkTargets()
{
    useLinkTargets(
        pages_, [&](size_t i) { return bool(linked_[i]); }, [&](size_t i) { linked_[i] = true; });
}

// The images no page names, unless their kind is protected; never a file reached through a
// linked folder (its own place is elsewhere).
bool TidyRun::dumpImages()
{
    out_.dumpStarted = true;
    observer_.moving(true);
    observer_.caption("Dumping Images...");
    const std::string target = imagesDumpFolder(dump_, settings_.dumpToDefault);
    report_.dumpedImagesBegin(target);
    for (size_t k = 0; k < imageFiles_.files.size(); ++k) {
        if (imageNameUsed_[imageNameOf_[k]] || imageFiles_.reach[k].aliased)
            continue;
        const std::string &path = imageFiles_.files[k];
        const std::string name = stripImageName(path);
        const FileKind kind = kindOfName(name);
        if ((kind == FileKind::Image && settings_.dontDumpImages)
            || (isMedia(kind) && settings_.dontDumpMedia) || (isAudio(kind) && settings_.dontDumpAudio)
            || request_.scanOnly)
            continue;
        const auto moved = [&](const MoveOutcome &move) {
            report_.dumpedImage(path, ++out_.counts.dumpedImages, stripImageName(move.target));
        };
        if (dumpOne(path, target, name, moved)) {
            report_.dumpedImagesEnd();
            return endAfterMove();
        }
    }
    report_.dumpedImagesEnd();
    return logHealthy();
}

// Which pages some page links to: links are resolved as a browser resolves them (the base URL
// stands for the Web Root under http or https, host in any case, default ports), fragments and
// queries dropped; a page is found by its file name, a folder ("dir/", or "dir" where that folder
// is) by its index pages, and the root's index page always counts. Links to no page are missing
// pages.
bool TidyRun::collectLinks()
{
    observer_.caption("Collecting Links...");
    observer_.pagePanel(true, "Current Link:", "Current HTM(L) file:", out_.counts.htmlFiles);
    const std::string base = settings_.baseUrl.trimmed().toStdString();
    const std::string &rootFolder = pages_.folders.front(); // with "/" behind it
    NameIndex linkNames;                  // distinct, in order found
    std::vector<std::string> linkWritten; // as written, for the report
    // The index pages of each folder (from the Web Root, lower case), in the order walked.
    std::unordered_map<std::string, std::vector<uint32_t>> indexPages;
    for (size_t i = 0; i < pages_.files.size(); ++i) {
        const std::string &path = pages_.files[i];
        const size_t slash = path.rfind('/');
        if (isIndexPageName(std::string_view(path).substr(slash + 1)))
            indexPages[lowerCase(std::string_view(path).substr(rootFolder.size(), slash + 1 - rootFolder.size()))]
                .push_back(uint32_t(i));
    }
    std::vector<std::string> linkedFolders; // from the Web Root, lower case, ending in "/"
    for (size_t i = 0; i < pages_.files.size(); ++i) {
        const std::string &page = pages_.files[i];
        const size_t slash = page.rfind('/');
        const std::string_view pageFolder = slash + 1 > rootFolder.size()
            ? std::string_view(page).substr(rootFolder.size(), slash - rootFolder.size())
            : std::string_view();
        const LinkBase from = linkBaseOf(pageBases_[i], pageFolder, base);
        for (const std::string &written : pageLinks_[i]) {
            LinkUse use = useOfLink(written, from, base);
            if (use.kind == LinkUse::Kind::Outside) {
                out_.externalLinks.emplace_back(written, pages_.files[i]);
                continue;
            }
            // "gal": a folder when the site has one of that name with an index page.
            if (use.withoutSlash && indexPages.count(use.name) == 0)
                continue;
            ++out_.counts.links;
            if (use.kind == LinkUse::Kind::Folder)
                linkedFolders.push_back(std::move(use.name));
            else if (linkNames.add(use.name).second)
                linkWritten.push_back(std::move(use.name));
        }
        // Other URLs that may name a folder keep its index page where the site has one.
        for (const std::string &written : folderLinks_[i]) {
            LinkUse use = useOfLink(written, from, base);
            if (use.kind == LinkUse::Kind::Folder && indexPages.count(use.name) != 0) {
                ++out_.counts.links;
                linkedFolders.push_back(std::move(use.name));
            }
        }
        observer_.pageProgress(int64_t(i) + 1, {}, qs(pages_.files[i]), out_.counts.links);
    }
    // The pages of each name, in the order walked: the first, then each one's next.
    const uint32_t none = NameIndex::none;
    NameIndex pageNames;
    pageNames.reserve(pages_.files.size());
    std::vector<uint32_t> firstPage, nextPage(pages_.files.size(), none);
    for (size_t i = pages_.files.size(); i-- > 0;) {
        const auto [id, added] = pageNames.add(lastPathPart(pages_.files[i]));
        if (added)
            firstPage.push_back(none);
        nextPage[i] = firstPage[id];
        firstPage[id] = uint32_t(i);
    }
    linked_.assign(pages_.files.size(), false);
    std::vector<bool> shown(pages_.files.size(), false); // in the Web Show's list already
    const auto show = [&](size_t i) {
        linked_[i] = true;
        if (!shown[i]) {
            shown[i] = true;
            out_.linkedPages.push_back(pages_.files[i]);
        }
    };
    const auto showFolder = [&](const std::string &folder) {
        if (const auto found = indexPages.find(folder); found != indexPages.end())
            for (const uint32_t i : found->second)
                show(i);
    };
    showFolder(""); // the root's index page
    report_.linksBegin();
    for (uint32_t k = 0; k < linkNames.size(); ++k) {
        const uint32_t id = pageNames.find(linkNames.name(k));
        if (id == none) {
            ++out_.counts.missingHtml;
            report_.missingPage(out_.counts.missingHtml, linkWritten[k]);
            continue;
        }
        for (uint32_t i = firstPage[id]; i != none; i = nextPage[i])
            show(i);
    }
    for (const std::string &folder : linkedFolders)
        showFolder(folder);
    for (const std::string &written : otherLinks_) {
        const std::string link = asBrowserReads(written);
        const std::string_view path = std::string_view(link).substr(0, link.find_first_of("?#"));
        const uint32_t id = pageNames.find(lastPathPart(percentDecoded(path)));
        if (id != none)
            for (uint32_t i = firstPage[id]; i != none; i = nextPage[i])
                linked_[i] = true;
    }
    return logHealthy();
}

// The pages no page links to, unless pages are protected; never one reached through a linked
// folder.
bool TidyRun::dumpPages()
{
    if (!settings_.dontDumpWeb) {
        observer_.caption("Dumping HTML Files...");
        const std::string target = pagesDumpFolder(dump_, settings_.dumpToDefault);
        report_.dumpedPagesBegin(target);
        for (size_t i = 0; i < pages_.files.size(); ++i) {
            if (linked_[i] || pages_.reach[i].aliased || request_.scanOnly)
                continue;
            const std::string &path = pages_.files[i];
            const std::string name = stripImageName(path);
            const auto moved = [&](const MoveOutcome &move) {
                const std::string dumpedName = stripImageName(move.target);
                report_.dumpedPage(++out_.counts.dumpedHtml, dumpedName == name ? path : path + " -> " + dumpedName);
            };
            if (dumpOne(path, target, name, moved)) {
                report_.linksEnd();
                observer_.pagePanel(false, {}, {}, 0);
                return endAfterMove();
            }
        }
    }
    report_.linksEnd();
    observer_.pagePanel(false, {}, {}, 0);
    observer_.moving(false);
    return logHealthy();
}

void TidyRun::writeObservations()
{
    report_.observations(web_ == images_, out_.counts.missingImages, out_.counts.missingHtml,
                         out_.counts.htmlFiles, out_.counts.imageFiles, dump_, int64_t(out_.moves.size()),
                         int64_t(out_.notMoved.size()));
    logHealthy();
}

} // namespace

RunOutcome runTidy(const RunRequest &request, RunObserver &observer, FileOps &ops,
                   const RunClock &clock, const std::atomic<bool> *stop)
{
    if (auto box = checkRequest(request)) {
        RunOutcome refused;
        refused.end = RunOutcome::End::Refused;
        refused.boxes.push_back(*box);
        return refused;
    }
    ServedReads served(ops);
    TidyRun run(request, observer, served, clock, stop);
    if (run.openDumpFolders() && run.walkRoots() && run.haveSomethingToDo() && run.readPages()
        && run.matchReferences()) {
        run.keepImageLinkTargets();
        if (run.dumpImages() && run.collectLinks()) {
            run.keepPageLinkTargets();
            if (run.dumpPages())
                run.writeObservations();
        }
    }
    return run.take();
}

} // namespace tidyrun
