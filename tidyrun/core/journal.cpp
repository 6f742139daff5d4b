#include "tidyrun/core/journal.h"

#include "tidyrun/core/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tidyrun {

namespace {

const char Hex[] = "0123456789ABCDEF";

std::string escaped(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > ' ' && c < 0x7f && c != '%') {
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

// False when the text is no escaped name (a damaged line).
bool unescaped(const std::string &text, std::string &name)
{
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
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

// Syncs the file's data; a file that cannot be synced (a device) is taken as it is.
int sync(int fd)
{
    if (::fdatasync(fd) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

} // namespace

Journal::~Journal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Journal::open(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd_ >= 0 ? 0 : errno;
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
int Journal::done() { return append("done\n", false); }
int Journal::failed() { return append("fail\n", false); }

std::vector<MoveRecord> readJournal(const std::string &path)
{
    std::string text;
    FileOps().readFile(path, text);
    return journalMoves(text);
}

std::vector<MoveRecord> journalMoves(const std::string &text)
{
    std::vector<MoveRecord> moves;
    bool open = false; // the last move has no mark yet
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("move ", 0) == 0) {
            const auto gap = line.find(' ', 5);
            MoveRecord move;
            move.done = false;
            if (gap == std::string::npos || line.find(' ', gap + 1) != std::string::npos
                || !unescaped(line.substr(5, gap - 5), move.original)
                || !unescaped(line.substr(gap + 1), move.dumped)) {
                open = false;
                continue;
            }
            moves.push_back(std::move(move));
            open = true;
        } else if (line == "done" && open) {
            moves.back().done = true;
            open = false;
        } else if (line == "fail" && open) {
            moves.pop_back();
            open = false;
        }
    }
    return moves;
}

int rewriteJournal(const std::string &path, const std::vector<MoveRecord> &moves)
{
    if (moves.empty())
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    std::string text;
    for (const MoveRecord &move : moves)
        text += moveLine(move) + (move.done ? "done\n" : "");
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    int err = writeAll(fd, text.data(), text.size());
    if (!err)
        err = sync(fd);
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && std::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(temp.c_str());
    return err;
}

} // namespace tidyrun
