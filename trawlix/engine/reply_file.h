#pragma once
// The work file as an exchange writes it: emptied when an attempt begins, every byte of the reply
// appended as it comes, closed when the exchange ends. Every step is checked: the first that
// fails keeps its system error number, and nothing is written after it, so a reply is never
// judged from a file that lost part of it.

#include <string>
#include <string_view>

namespace trawlix {

class ReplyFile {
public:
    explicit ReplyFile(std::string path) : path_(std::move(path)) {}
    ~ReplyFile();
    ReplyFile(const ReplyFile &) = delete;
    ReplyFile &operator=(const ReplyFile &) = delete;

    // Closes the file if it is open, then opens it emptied. False on failure (see error()).
    bool restart();
    // Writes all of the bytes, or fails.
    bool append(std::string_view bytes);
    // Closes the file if it is open; false when the close reports a failed write.
    bool close();

    const std::string &path() const { return path_; }
    // The system error number of the first step that failed since the last restart; 0 if none.
    int error() const { return error_; }

private:
    bool fail(int error);

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace trawlix
