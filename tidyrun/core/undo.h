#pragma once
// Undo: moves back what the journal of a Dump Root records, the last move first, finishing
// moves and undos that a kill cut short, and removing the temporary copies they left.

#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/journal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tidyrun {

// A file that could not be moved back: where it belongs, where it lies in the dump, and the
// system's reason (an errno value).
struct NotMovedBack {
    std::string original, dumped;
    int error = 0;
};

struct UndoReport {
    int64_t restored = 0;
    std::vector<std::string> leftAlone; // something is at the original place again
    std::vector<std::string> differing; // a move cut short: the file and its dump copy differ
    std::vector<NotMovedBack> failed;   // could not be moved back (it stays in the dump)
    std::vector<MoveRecord> remaining;  // the moves of those three, still to be undone
    // Moves whose file is neither in the dump nor at its place (the dump's copy was deleted by
    // hand): nothing can bring it back, so their records are dropped from the journal.
    std::vector<MoveRecord> gone;
    std::vector<std::string> damaged;   // journal bytes that form no record; kept in it
    int syncError = 0;                  // a folder could not be synced: the undo stopped there
    std::string unsynced;
    bool busy = false;                  // another Tidyrun holds the Dump Root: nothing moved
    int lockError = 0;                  // the lock could not be taken: nothing moved
    int journalError = 0;               // the journal could not be rewritten (undoJournal)
    int journalReadError = 0;           // the journal could not be read: nothing was moved back
};

// Moves back exactly the recorded moves, the last first. A move whose file is back at its
// place and gone from the dump (never made, or undone before) needs nothing; one whose file is
// in neither place (the dump's copy deleted, its folder still there) is listed as gone and
// forgotten; one whose file is
// both at its place and, the same size and bytes, in the dump (a move or an undo cut short
// between copy and delete, whether the move was marked done or not) is completed by removing
// the dump's copy. A folder that
// cannot be synced stops the undo; what was not tried stays to be undone. `beforeCopy` is told
// the temporary name of each copy across file systems.
// Told of each move as the undo comes to it: how many came before it, how many there are, and
// the move. It may be called from a worker thread.
using UndoProgress = std::function<void(int64_t done, int64_t total, const MoveRecord &move)>;

UndoReport undoMoves(const std::vector<MoveRecord> &moves, FileOps &ops, const BeforeCopy &beforeCopy = {},
                     const UndoProgress &progress = {});
// Undoes the moves of the journal under `dumpRoot`, holding the journal's lock throughout
// (another Tidyrun holding it: nothing moves). Copies left under their temporary names by a
// killed run or undo are removed first. Afterwards the journal holds only the moves that stay
// to be undone and the bytes it could not read (nothing: it is deleted). A journal that cannot
// be read is left as it is and nothing moves.
UndoReport undoJournal(const std::string &dumpRoot, FileOps &ops, const UndoProgress &progress = {});
// Removes the temporary copies a journal names (only names of the form Tidyrun gives them);
// those that could not be removed are added to `kept`. The first error, or 0.
int removeLeftCopies(const std::vector<std::string> &parts, FileOps &ops, std::vector<std::string> *kept);

} // namespace tidyrun
