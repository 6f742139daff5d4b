#pragma once
// The journal of the moves, "<Dump Root>/Log/Tidyrun.journal": the record Undo works from, kept
// until the moves are undone, also across a crash and a restart. Each move is written and
// synced before it is made ("move" line) and marked after it ("done", or "fail" when it was not
// made). Names are stored byte for byte: every byte outside "!".."~", and "%", is written as
// %XX, so blanks, tabs and line breaks in a name survive. A run appends to the journal; only an
// undo shortens it.

#include <string>
#include <vector>

namespace tidyrun {

// One move: where the file was, and where it lies (or was to lie) in the dump. `done` is false
// for a move that was begun and never marked, i.e. the program ended in the middle of it.
struct MoveRecord {
    std::string original;
    std::string dumped;
    bool done = true;
};

class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // Opens the journal for appending, creating it; 0 or an errno value.
    int open(const std::string &path);
    // Records a move about to be made and syncs it; 0 or an errno value.
    int begin(const MoveRecord &move);
    // Marks the move last begun as made, or as not made; 0 or an errno value.
    int done();
    int failed();

private:
    int append(const std::string &line, bool sync);
    int fd_ = -1;
};

// The moves a journal's text holds that were made or begun (not those marked "fail"), in order.
// A last line cut short by a crash is left out.
std::vector<MoveRecord> journalMoves(const std::string &text);
// The moves of the journal at `path`; none when there is none, or it cannot be read.
std::vector<MoveRecord> readJournal(const std::string &path);

// Replaces the journal with one that holds exactly `moves` (written to a temporary file that
// then takes its name); with no moves the journal is deleted. 0 or an errno value.
int rewriteJournal(const std::string &path, const std::vector<MoveRecord> &moves);

} // namespace tidyrun
