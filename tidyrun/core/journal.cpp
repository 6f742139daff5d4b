#include "tidyrun/core/journal.h"

#include "suite/durable_write.h"

#include "tidyrun/core/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidyrun {

namespace {

const char Hex[] = "0123456789ABCDEF";

// The mark that closes a line cut short: no record ends in a lone "%".
const char CutMark = '%';

bool plainByte(unsigned char c) { return c > ' ' && c < 0x7f; }

std::string escaped(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (plainByte(c) && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// False when the text is no escaped name (damaged bytes).
bool unescaped(std::string_view text, std::string &name)
{
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (!plainByte(static_cast<unsigned char>(text[i])))
            return false;
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        name += char(high * 16 + low);
        i += 2;
    }
    return !name.empty();
}

std::string moveLine(const MoveRecord &move)
{
    return "move " + escaped(move.original) + " " + escaped(move.dumped) + "\n";
}

std::string partLine(const std::string &temp) { return "part " + escaped(temp) + "\n"; }

// Syncs the file's data; a file that cannot be synced (a device) is taken as it is.
int sync(int fd)
{
    if (::fdatasync(fd) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

// One line read as a record.
struct Record {
    enum Kind { None, Move, Part, Done, Fail } kind = None;
    MoveRecord move;
    std::string part;
};

Record readRecord(std::string_view line)
{
    Record r;
    if (line == "done") {
        r.kind = Record::Done;
    } else if (line == "fail") {
        r.kind = Record::Fail;
    } else if (line.substr(0, 5) == "part ") {
        if (unescaped(line.substr(5), r.part))
            r.kind = Record::Part;
    } else if (line.substr(0, 5) == "move ") {
        const auto gap = line.find(' ', 5);
        if (gap != std::string_view::npos && line.find(' ', gap + 1) == std::string_view::npos
            && unescaped(line.substr(5, gap - 5), r.move.original) && unescaped(line.substr(gap + 1), r.move.dumped)) {
            r.move.done = false;
            r.kind = Record::Move;
        }
    }
    return r;
}

// Keeps damaged bytes unless they are only zeros (and the cut mark).
void keepDamage(std::string_view bytes, std::vector<std::string> &damaged)
{
    for (const char c : bytes)
        if (c != '\0' && c != CutMark) {
            damaged.emplace_back(bytes);
            return;
        }
}

} // namespace

Journal::~Journal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Journal::open(const std::string &path, std::string *text)
{
    // Only a regular file is a journal: a link is not followed, and a FIFO (opened without
    // waiting for a reader) or a device is refused, as the lock file is.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    struct stat st {};
    const int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (err) {
        ::close(fd);
        return err;
    }
    fd_ = fd;
    if (st.st_size == 0)
        return 0;
    if (text) {
        text->resize(size_t(st.st_size));
        size_t got = 0;
        while (got < text->size()) {
            const ssize_t r = ::pread(fd_, text->data() + got, text->size() - got, off_t(got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += size_t(r);
        }
        text->resize(got);
    }
    char last = 0;
    if (text && text->size() == size_t(st.st_size))
        last = text->back();
    else if (::pread(fd_, &last, 1, st.st_size - 1) != 1)
        return errno ? errno : EIO;
    if (last == '\n')
        return 0;
    return append(std::string(1, CutMark) + "\n", true);
}

int Journal::append(const std::string &line, bool synced)
{
    if (fd_ < 0)
        return EBADF;
    if (const int err = writeAll(fd_, line.data(), line.size()))
        return err;
    return synced ? sync(fd_) : 0;
}

int Journal::begin(const MoveRecord &move) { return append(moveLine(move), true); }
int Journal::part(const std::string &temp) { return append(partLine(temp), true); }
int Journal::done() { return append("done\n", false); }
int Journal::failed() { return append("fail\n", false); }

std::vector<MoveRecord> readJournal(const std::string &path)
{
    std::string text;
    FileOps().readFile(path, text);
    return parseJournal(text).moves;
}

JournalContents parseJournal(const std::string &text)
{
    JournalContents out;
    bool open = false;     // the last move has no mark yet
    size_t openParts = 0;  // its temporary copies begin here in `out.parts`
    const auto take = [&](Record &record) {
        switch (record.kind) {
        case Record::Move:
            out.moves.push_back(std::move(record.move));
            open = true;
            openParts = out.parts.size();
            break;
        case Record::Part:
            out.parts.push_back(std::move(record.part));
            break;
        case Record::Done:
        case Record::Fail:
            if (!open)
                break;
            // A marked move's copy took its name or was removed.
            out.parts.resize(openParts);
            if (record.kind == Record::Done)
                out.moves.back().done = true;
            else
                out.moves.pop_back();
            open = false;
            break;
        case Record::None:
            break;
        }
    };
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        const bool whole = end != std::string::npos;
        if (!whole)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        Record record = whole ? readRecord(line) : Record{};
        if (record.kind != Record::None) {
            take(record);
            continue;
        }
        // Damaged: a line cut short, perhaps with the next record written onto it by an older
        // program. A whole move that follows the damage on the line is still read.
        open = false;
        size_t from = line.size();
        if (whole)
            for (size_t p = line.find("move ", 1); p != std::string_view::npos; p = line.find("move ", p + 1)) {
                record = readRecord(line.substr(p));
                if (record.kind == Record::Move) {
                    from = p;
                    break;
                }
            }
        keepDamage(line.substr(0, from), out.damaged);
        if (record.kind == Record::Move)
            take(record);
    }
    return out;
}

int rewriteJournal(const std::string &path, const JournalContents &contents, FileOps &ops)
{
    const std::string folder = parentOf(path);
    if (contents.moves.empty() && contents.parts.empty() && contents.damaged.empty()) {
        if (::unlink(path.c_str()) != 0)
            return errno == ENOENT ? 0 : errno;
        return ops.syncFolder(folder);
    }
    std::string text;
    for (const std::string &bytes : contents.damaged)
        text += bytes + (bytes.empty() || bytes.back() != CutMark ? std::string(1, CutMark) : std::string()) + "\n";
    for (const std::string &temp : contents.parts)
        text += partLine(temp);
    for (const MoveRecord &move : contents.moves)
        text += moveLine(move) + (move.done ? "done\n" : "");
    // Written whole beside the journal under a fresh name, never through a link, and renamed
    // over it (a link in the journal's place is replaced, as the journal is never opened through one) (the write syncs the folder too; the sync through ops is the one tests make fail).
    suite::WriteOptions options;
    options.link = suite::TargetLink::Replace;
    if (const suite::FileWrite written = suite::writeFileDurably(path, text, options); !written)
        return written.error;
    return ops.syncFolder(folder);
}

std::string shownDamage(const std::string &bytes) { return escaped(bytes); }

} // namespace tidyrun
