#include "tidyrun/core/undo.h"

#include "tidyrun/core/dump_paths.h"
#include "tidyrun/core/file_kinds.h"
#include "tidyrun/core/journal_lock.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tidyrun {

int removeLeftCopies(const std::vector<std::string> &parts, FileOps &ops, std::vector<std::string> *kept)
{
    int first = 0;
    for (const std::string &temp : parts) {
        if (!isTemporaryCopyName(std::string(lastPathPart(temp))))
            continue; // not a name Tidyrun gives: left alone, and forgotten
        const int err = ops.remove(temp);
        if (!err || err == ENOENT)
            continue;
        if (!first)
            first = err;
        if (kept)
            kept->push_back(temp);
    }
    return first;
}

namespace {

// 0 when nothing is at `path` for sure: the system says there is no such entry, and the folder
// it would lie in is there (a dump that cannot be reached is no proof that a file is gone);
// else why that is not sure (an errno value).
int goneOrWhyNot(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    if (::stat(parentOf(path).c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

UndoReport undoMoves(const std::vector<MoveRecord> &moves, FileOps &ops, const BeforeCopy &beforeCopy,
                     const UndoProgress &progress)
{
    UndoReport report;
    const auto keep = [&](std::vector<std::string> &list, const MoveRecord &move) {
        list.push_back(move.original);
        report.remaining.push_back(move);
    };
    const auto fail = [&](const MoveRecord &move, int error) {
        report.failed.push_back({move.original, move.dumped, error});
        report.remaining.push_back(move);
    };
    const int64_t total = int64_t(moves.size());
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (report.syncError) {
            report.remaining.push_back(*it); // not tried: the undo stopped
            continue;
        }
        if (progress)
            progress(int64_t(it - moves.rbegin()), total, *it);
        const bool back = ops.exists(it->original);
        if (!ops.exists(it->dumped)) {
            // Never made (the program ended first), or moved back already: nothing to do.
            if (back)
                continue;
            // In neither place: deleted from the dump by hand, which no undo can mend.
            if (const int err = goneOrWhyNot(it->dumped))
                fail(*it, err);
            else
                report.gone.push_back(*it);
            continue;
        }
        if (back) {
            // A move or an undo cut short between the copy and the delete of its source leaves
            // the file in both places (an undo's copy leaves no other mark, so this holds for a
            // move marked done too); when the two are the same, the dump's copy is the spare one.
            bool same = false;
            const int compared = ops.compare(it->original, it->dumped, same);
            int removed = 0;
            if (it->done && (compared != 0 || !same))
                keep(report.leftAlone, *it); // another file of that name is at its place
            else if (compared != 0)
                fail(*it, compared);
            else if (!same)
                keep(report.differing, *it);
            else if ((removed = ops.remove(it->dumped)) != 0)
                fail(*it, removed);
            else {
                ++report.restored;
                if (const int err = ops.syncFolder(parentOf(it->dumped))) {
                    report.syncError = err;
                    report.unsynced = parentOf(it->dumped);
                }
            }
            continue;
        }
        const MoveOutcome move = moveTo(ops, it->dumped, it->original, beforeCopy);
        if (!move.unsynced.empty()) {
            report.syncError = move.syncError;
            report.unsynced = move.unsynced;
        }
        if (move.error)
            fail(*it, move.error);
        else
            ++report.restored;
    }
    std::reverse(report.remaining.begin(), report.remaining.end());
    return report;
}

UndoReport undoJournal(const std::string &dumpRoot, FileOps &ops, const UndoProgress &progress)
{
    UndoReport report;
    const std::string path = journalPath(dumpRoot);
    JournalLock lock;
    if (const int err = lock.take(journalLockPath(dumpRoot))) {
        if (err == EWOULDBLOCK)
            report.busy = true;
        else if (err != ENOENT || ops.exists(path)) // no Log folder: no journal either
            report.lockError = err;
        return report;
    }
    std::string text;
    if (const int err = ops.readFile(path, text); err && err != ENOENT) {
        report.journalReadError = err; // nothing is moved, and the journal stays as it is
        return report;
    }
    JournalContents contents = parseJournal(text);
    std::vector<std::string> parts;
    removeLeftCopies(contents.parts, ops, &parts);
    // The temporary names of the undo's own copies go to the journal before each copy.
    Journal journal;
    bool opened = false;
    const auto recordPart = [&](const std::string &temp) {
        if (!opened) {
            if (const int err = journal.open(path))
                return err;
            opened = true;
        }
        return journal.part(temp);
    };
    report = undoMoves(contents.moves, ops, recordPart, progress);
    report.damaged = contents.damaged;
    contents.moves = report.remaining;
    contents.parts = std::move(parts);
    report.journalError = rewriteJournal(path, contents, ops);
    return report;
}

} // namespace tidyrun
