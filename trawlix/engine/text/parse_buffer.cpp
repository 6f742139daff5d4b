/*
 * Feeds a bounded window of a reply's bytes, read from a file or from memory through ParseSource,
 * to the text readers. OpenParseFile opens the source and fills the window, FillParseBuffer tops
 * it up to WindowSize, and SkipToText, ReadUpToText, ReadRobotsLine and ReadOnward take characters
 * from its front. The window is buffer_ from start_ on, and unread_ counts the source bytes not
 * yet appended. Every read subtracts exactly the bytes it appended. Each failed open or read goes
 * through fail, which closes the source, empties the window and shows the read-error box, so a
 * false answer from ParseBuffer means the box has been shown.
 */
#include "trawlix/engine/text/parse_buffer.h"

#include "trawlix/common/byte_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trawlix {

using namespace bytetext;

// ---- sources ----

FileParseSource::FileParseSource(std::string path) : path_(std::move(path)) {}

FileParseSource::~FileParseSource()
{
    close();
}

bool FileParseSource::open(std::int64_t &length, int &errorNumber, std::string &errorText)
{
    // A second open first closes the handle of the first, so only one handle is held at a time.
    close();
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) {
        errorNumber = errno;
        errorText = std::strerror(errorNumber);
        return false;
    }
    // The length comes from seeking to the end and asking the position; the handle is then put
    // back at the start, so reads begin at byte 0.
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        errorNumber = errno;
        errorText = std::strerror(errorNumber);
        close();
        return false;
    }
    const long size = std::ftell(file_);
    // ftell answers -1 on failure, with errno giving the reason.
    if (size < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        errorNumber = errno;
        errorText = std::strerror(errorNumber);
        close();
        return false;
    }
    length = size;
    return true;
}

bool FileParseSource::read(char *dest, std::size_t count, int &errorNumber,
                           std::string &errorText)
{
    if (!file_) {
        errorNumber = EBADF;
        errorText = std::strerror(EBADF);
        return false;
    }
    if (std::fread(dest, 1, count, file_) != count) {
        // A file that shrank after it was opened reads short: report it as an error.
        errorNumber = std::ferror(file_) ? errno : EIO;
        // errno can still be 0 after a failed fread, so EIO keeps the box from showing error 0.
        if (errorNumber == 0)
            errorNumber = EIO;
        errorText = std::ferror(file_) ? std::strerror(errorNumber) : "Input past end of file";
        return false;
    }
    return true;
}

void FileParseSource::close()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool MemoryParseSource::open(std::int64_t &length, int &errorNumber, std::string &errorText)
{
    if (failOpen_) {
        errorNumber = ENOENT;
        errorText = "File not found";
        return false;
    }
    position_ = 0;
    open_ = true;
    length = static_cast<std::int64_t>(bytes_.size());
    return true;
}

bool MemoryParseSource::read(char *dest, std::size_t count, int &errorNumber,
                             std::string &errorText)
{
    // Reads are refused when closed, when they would pass failAfter_ bytes from the start
    // (failAfter_ 5, position 3, count 3 fails), or when fewer than count bytes remain.
    if (!open_ || position_ + count > failAfter_ || count > bytes_.size() - position_) {
        errorNumber = EIO;
        errorText = "Input past end of file";
        return false;
    }
    std::memcpy(dest, bytes_.data() + position_, count);
    position_ += count;
    return true;
}

std::string ParseReadErrorText(int errorNumber, const std::string &errorText)
{
    return "An error has occurred while reading the temporary 'parse file'\r\nError: "
        + std::to_string(errorNumber) + " " + errorText;
}

// ---- window ----

ParseBuffer::ParseBuffer(ParseSource &source, ParseErrorBox &errorBox)
    : source_(source), errorBox_(errorBox)
{
    // FillParseBuffer drops the consumed front only once start_ exceeds WindowSize, so during a
    // refill the buffer holds at most a window of consumed bytes plus a full window.
    buffer_.reserve(2 * WindowSize + 1);
}

bool ParseBuffer::fail(int errorNumber, const std::string &errorText)
{
    // Closing first leaves the window empty and unread_ at 0, so later calls see atEnd and read
    // nothing more.
    CloseParseFile();
    errorBox_.showReadError(ParseReadErrorText(errorNumber, errorText));
    return false;
}

bool ParseBuffer::OpenParseFile()
{
    CloseParseFile();
    int errorNumber = 0;
    std::string errorText;
    std::int64_t length = 0;
    if (!source_.open(length, errorNumber, errorText))
        return fail(errorNumber, errorText);
    open_ = true;
    // unread_ counts down from the source's length as bytes move into the window.
    unread_ = length;
    return FillParseBuffer();
}

void ParseBuffer::CloseParseFile()
{
    source_.close();
    open_ = false;
    unread_ = 0;
    buffer_.clear();
    start_ = 0;
    // A long token of the last document may have grown the buffer far past a window.
    if (buffer_.capacity() > 4 * ReadingSize) {
        buffer_.shrink_to_fit();
        // shrink_to_fit may drop the reserve too, so the two-window room is asked for again.
        buffer_.reserve(2 * WindowSize + 1);
    }
}

bool ParseBuffer::FillParseBuffer()
{
    // Nothing is read when the source is drained or the window is already full, which keeps
    // repeated calls cheap.
    if (unread_ <= 0 || BufferLength() >= WindowSize)
        return true;
    // The consumed front is dropped only once it is larger than a window, so topping up after
    // every few characters costs no more than the characters consumed.
    if (start_ > WindowSize) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t have = buffer_.size();
    // Only the shortfall is read, capped by what the source has left: with 7000 bytes in the
    // window and 50000 unread, count is 3000.
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(WindowSize - BufferLength()), unread_));
    buffer_.resize(have + count);
    int errorNumber = 0;
    std::string errorText;
    if (!source_.read(buffer_.data() + have, count, errorNumber, errorText))
        return fail(errorNumber, errorText);
    unread_ -= static_cast<std::int64_t>(count);
    return true;
}

bool ParseBuffer::GetParseBuffer(std::string &text)
{
    if (!FillParseBuffer())
        return false;
    // The caller gets a copy, so later consumes and refills do not change it.
    text = std::string(BufferText());
    return true;
}

void ParseBuffer::consume(std::size_t count)
{
    // Clamping keeps start_ within the buffer; once all is consumed the buffer resets to empty, so
    // the next refill needs no erase.
    start_ += std::min(count, BufferLength());
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

void ParseBuffer::clearWindow()
{
    buffer_.clear();
    start_ = 0;
}

bool ParseBuffer::SkipToText(std::string_view text, std::size_t &position)
{
    position = 0;
    do {
        if (!FillParseBuffer())
            return false;
        const std::size_t found = findIgnoringCase(BufferText(), text);
        if (found != std::string_view::npos) {
            consume(found);
            // One past the match offset, so a match at the very front of the window still gives a
            // non-zero position.
            position = found + 1;
            return true;
        }
        // Keep the tail that may hold the start of a match cut by the refill.
        if (BufferLength() <= text.size())
            clearWindow();
        else
            consume(BufferLength() - text.size());
    } while (unread_ > 0);
    // Not found anywhere: the kept tail goes too, leaving the window empty and position 0.
    clearWindow();
    return true;
}

bool ParseBuffer::ReadUpToText(std::string_view terminator, ScanStatus &status,
                               std::string &collected, BlankFolding folding)
{
    collected.clear();
    if (!FillParseBuffer())
        return false;
    std::size_t consumed = 0;
    bool inRun = false;
    TagQuotes quotes;
    // With Everywhere the quotes are never fed, so inside() stays false and every line blank
    // folds.
    const bool quotesKeepBreaks = folding == BlankFolding::OutsideQuotedValues;
    for (;;) {
        if (BufferLength() == 0) {
            if (unread_ > 0) {
                if (!FillParseBuffer())
                    return false;
                continue;
            }
            status = ScanStatus::EndOfDocument;
            return true;
        }
        const char c = BufferText().front();
        const bool lineBlank = c == '\t' || c == '\n' || c == '\r';
        if (quotesKeepBreaks)
            quotes.take(c);
        // Inside a quoted value a line blank is kept as it is and ends any run.
        if (lineBlank && quotes.inside()) {
            collected += c;
            inRun = false;
        } else if (lineBlank) {
            if (!inRun)
                collected += ' ';
            inRun = true;
        } else if (isBelowBlank(c)) {
            // The control character is not consumed; it stays at the front of the window.
            status = ScanStatus::ControlCharacter;
            if (collected.size() > ScanCutLength)
                collected.resize(ScanCutLength);
            return true;
        } else {
            collected += c;
            inRun = false;
        }
        consume(1);
        ++consumed;
        // The terminator is compared with the end of the folded text, so a line blank in it
        // matches only the blank that folding leaves.
        if (collected.size() >= terminator.size()
            && equalsIgnoringCase(
                std::string_view(collected).substr(collected.size() - terminator.size()),
                terminator)) {
            status = ScanStatus::Found;
            return true;
        }
        // consumed counts input characters, folded ones included, so a long run of blanks still
        // counts toward ScanLimit.
        if (consumed > ScanLimit) {
            status = ScanStatus::TooLong;
            if (collected.size() > ScanCutLength)
                collected.resize(ScanCutLength);
            return true;
        }
    }
}

bool ParseBuffer::ReadOnward(std::size_t keepFrom, std::string_view &text)
{
    text = {};
    consume(keepFrom);
    if (start_ > 0) {
        // The kept text is moved to buffer_[0], so the returned view runs on without a gap into
        // the stretch appended behind it.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t kept = buffer_.size();
    // A stretch as long as what is kept: a token that outgrows the view is read again in views
    // that double, not in ones that grow by a fixed step.
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
        std::max<std::int64_t>(unread_, 0),
        static_cast<std::int64_t>(std::max(ReadingSize, kept))));
    if (count > 0) {
        buffer_.resize(kept + count);
        int errorNumber = 0;
        std::string errorText;
        if (!source_.read(buffer_.data() + kept, count, errorNumber, errorText))
            return fail(errorNumber, errorText);
        unread_ -= static_cast<std::int64_t>(count);
    }
    // The view points into buffer_ and holds only until a call changes the buffer.
    text = BufferText();
    return true;
}

bool ParseBuffer::ReadRobotsLine(std::string &line)
{
    for (;;) {
        line.clear();
        bool ended = false;
        while (!ended) {
            if (BufferLength() == 0) {
                if (unread_ <= 0)
                    break; // the last line may have no line end
                if (!FillParseBuffer())
                    return false;
                continue;
            }
            const std::string_view window = BufferText();
            std::size_t i = 0;
            for (; i < window.size(); ++i) {
                const char c = window[i];
                if (c == '\t') {
                    line += ' ';
                } else if (isBelowBlank(c)) {
                    // Any character below a blank other than TAB ends the line; with CR LF the LF
                    // then ends an empty line, which the outer loop skips.
                    ended = true;
                    break;
                } else {
                    line += c;
                }
            }
            // On a line end the ending character is consumed too; otherwise the whole window is,
            // and the scan goes on after a refill.
            consume(ended ? i + 1 : i);
        }
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        if (!line.empty())
            return true;
        // The scan stopped with the source drained, so an empty line here marks the end of the
        // file.
        if (!ended)
            return true; // end of the file: an empty line
    }
}

} // namespace trawlix
