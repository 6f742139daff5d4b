#pragma once
// The journal of the moves, "<Dump Root>/Log/Tidyrun.journal": the record Undo works from, kept
// until the moves are undone, also across a crash and a restart. Each move is written and
// synced before it is made ("move" line) and marked after it ("done", or "fail" when it was not
// made); the temporary name of a copy across file systems is written and synced before the copy
// ("part" line), so a copy cut short by a kill can be found and removed. Names are stored byte
// for byte as absolute paths: every byte outside "!".."~", and "%", is written as %XX, so
// blanks, tabs and line breaks in a name survive, and a line that ends in a lone "%" can never
// be a record. A run appends to the journal; only an undo shortens it.

#include <string>
#include <vector>

namespace tidyrun {

class FileOps;

// One move: where the file was, and where it lies (or was to lie) in the dump. `done` is false
// for a move that was begun and never marked, i.e. the program ended in the middle of it.
struct MoveRecord {
    std::string original;
    std::string dumped;
    bool done = true;
};

// What a journal's text holds.
struct JournalContents {
    std::vector<MoveRecord> moves;   // made or begun (not those marked "fail"), in order
    std::vector<std::string> parts;  // temporary copies of moves or undos that were not finished
    std::vector<std::string> damaged; // bytes that form no record (a line cut short), as found
};

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // Opens the journal for appending, creating it; 0 or an errno value (ELOOP for a symbolic
    // link, EINVAL for anything else that is not a regular file). A journal whose last
    // line was cut short gets that line closed first, marked as cut, so the next record begins
    // on a line of its own. `text`, when given, receives what the journal held before.
    int open(const std::string &path, std::string *text = nullptr);
    // Records a move about to be made and syncs it; 0 or an errno value.
    int begin(const MoveRecord &move);
    // Records the temporary name of a copy about to be made and syncs it.
    int part(const std::string &temp);
    // Marks the move last begun as made, or as not made; 0 or an errno value.
    int done();
    int failed();

private:
    int append(const std::string &line, bool sync);
    int fd_ = -1;
};

// Reads a journal's text: every whole record, also one that follows damaged bytes on its line;
// the damaged bytes themselves are listed apart (bytes that are only zeros are dropped: a file
// system fills with them after a power cut).
JournalContents parseJournal(const std::string &text);
// The moves of the journal at `path`; none when there is none, or it cannot be read.
std::vector<MoveRecord> readJournal(const std::string &path);

// Replaces the journal with one that holds exactly `contents` (the suite's durable write: a new
// file beside it under a fresh name, never through a link, synced, renamed over it); damaged bytes are kept, each on a line marked as cut. With nothing left
// the journal is deleted. Either way the folder is synced through `ops`. 0 or an errno value.
int rewriteJournal(const std::string &path, const JournalContents &contents, FileOps &ops);

// How a damaged piece of a journal is shown to the user (%XX for bytes outside "!".."~").
std::string shownDamage(const std::string &bytes);

} // namespace tidyrun
