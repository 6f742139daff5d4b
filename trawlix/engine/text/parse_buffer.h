#pragma once
// The parse window: a bounded sliding window over the raw bytes of a reply (the parse file),
// read back by the reply parser, the robots.txt reader and the HTML scanner. The window is a
// range of an internal buffer; consuming characters moves its start, refills append behind it,
// and the consumed front is dropped only once it has grown larger than a window.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace trawlix {

// Where the bytes of the parse window come from.
class ParseSource {
public:
    virtual ~ParseSource() = default;
    // Opens the source from its start and gives its length in bytes. On failure gives an error
    // number and text and answers false.
    virtual bool open(std::int64_t &length, int &errorNumber, std::string &errorText) = 0;
    // Reads exactly count bytes at the current position into dest.
    virtual bool read(char *dest, std::size_t count, int &errorNumber, std::string &errorText) = 0;
    virtual void close() = 0;
};

// The parse file on disk; its owner decides the path.
class FileParseSource : public ParseSource {
public:
    explicit FileParseSource(std::string path);
    ~FileParseSource() override;
    FileParseSource(const FileParseSource &) = delete;
    FileParseSource &operator=(const FileParseSource &) = delete;

    bool open(std::int64_t &length, int &errorNumber, std::string &errorText) override;
    bool read(char *dest, std::size_t count, int &errorNumber, std::string &errorText) override;
    void close() override;

    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
};

// Bytes held in memory (tests, fuzzing). failAfter makes reads fail once that many bytes have
// been read, to exercise the error paths; failOpen makes open fail.
class MemoryParseSource : public ParseSource {
public:
    explicit MemoryParseSource(std::string bytes) : bytes_(std::move(bytes)) {}

    bool open(std::int64_t &length, int &errorNumber, std::string &errorText) override;
    bool read(char *dest, std::size_t count, int &errorNumber, std::string &errorText) override;
    void close() override { open_ = false; }

    void setBytes(std::string bytes) { bytes_ = std::move(bytes); }
    void setFailAfter(std::size_t bytes) { failAfter_ = bytes; }
    void setFailOpen(bool fail) { failOpen_ = fail; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
    std::size_t failAfter_ = static_cast<std::size_t>(-1);
    bool failOpen_ = false;
    bool open_ = false;
};

// Shows the read-error box: critical icon, title ProgramTitle, the text of ParseReadErrorText.
class ParseErrorBox {
public:
    virtual ~ParseErrorBox() = default;
    virtual void showReadError(const std::string &text) = 0;
};

// "An error has occurred while reading the temporary 'parse file'" CR LF "Error: " n " " text.
std::string ParseReadErrorText(int errorNumber, const std::string &errorText);

// Where ReadUpToText folds a run of TAB, LF and CR into one blank: everywhere, or only outside
// the quoted attribute values of a tag (a '"', or a '\'' after an "=" and blanks, opens one; the
// same quote closes it), where a browser keeps them for the value to deal with.
enum class BlankFolding { Everywhere, OutsideQuotedValues };

// Whether a tag's text, taken byte by byte, stands inside a quoted attribute value: a '"' opens
// one, a '\'' only after an "=" and blanks; the same quote closes it.
class TagQuotes {
public:
    void take(char c)
    {
        if (quote_ != 0) {
            if (c == quote_)
                quote_ = 0;
        } else if (c == '"' || (c == '\'' && afterEquals_)) {
            quote_ = c;
        }
        if (c == '=')
            afterEquals_ = true;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            afterEquals_ = false;
    }
    bool inside() const { return quote_ != 0; }

private:
    char quote_ = 0;
    bool afterEquals_ = false;
};

// The status of ReadUpToText.
enum class ScanStatus {
    Found = 0,           // terminator found; collected text ends with it
    EndOfDocument = 1,   // the document ended first; the text so far
    TooLong = 2,         // over 2500 characters consumed; first 50 characters
    ControlCharacter = 3 // a character below a blank other than TAB, LF, CR; first 50 characters
};

class ParseBuffer {
public:
    static constexpr std::size_t WindowSize = 10000;  // most characters the window holds
    static constexpr std::size_t ScanLimit = 2500;    // ReadUpToText gives up past this
    static constexpr std::size_t ScanCutLength = 50;  // collected text kept on statuses 2 and 3
    static constexpr std::size_t ReadingSize = 64 * 1024; // ReadOnward's stretch

    ParseBuffer(ParseSource &source, ParseErrorBox &errorBox);
    ParseBuffer(const ParseBuffer &) = delete;
    ParseBuffer &operator=(const ParseBuffer &) = delete;

    // Closes the source (errors ignored) and opens it again from its start; reads the first
    // min(length, WindowSize) bytes into the window. False after the read-error box.
    bool OpenParseFile();
    // Closes the source; the window is emptied. Harmless when already closed.
    void CloseParseFile();
    bool isOpen() const { return open_; }

    // Tops the window up to WindowSize from the unread bytes. False after the read-error box.
    bool FillParseBuffer();
    // Tops up and gives the whole window.
    bool GetParseBuffer(std::string &text);

    // Searches text ignoring case across refills. Found: the window starts with it and position
    // is non-zero. Not found: the window is emptied and position is 0. False only on read error.
    bool SkipToText(std::string_view text, std::size_t &position);

    // Collects characters up to and including terminator (compared ignoring case), folding each
    // run of TAB, LF and CR into one blank (see BlankFolding). False only on read error.
    bool ReadUpToText(std::string_view terminator, ScanStatus &status, std::string &collected,
                      BlankFolding folding = BlankFolding::Everywhere);

    // Reads on through the document for a reader that needs more of it at once than the window
    // holds (the HTML scanner): gives the text it gave last from keepFrom on (the first call
    // after the window was used: the window as it stands), followed by the next stretch of the
    // document, at least ReadingSize bytes of it or as many as are kept, where so many are left.
    // Memory stays within what is kept and one stretch however long the document is. The window
    // serves nothing else until the file is opened again. False after the read-error box.
    bool ReadOnward(std::size_t keepFrom, std::string_view &text);

    // The next line that is not empty once everything from "#" is cut off; empty at the end of
    // the file. A TAB inside a line counts as a blank (it is given as one); the last line counts
    // even without a line end. False only on read error.
    bool ReadRobotsLine(std::string &line);

    // The window as it stands (BufferText) and its length (BufferLength).
    std::string_view BufferText() const { return {buffer_.data() + start_, buffer_.size() - start_}; }
    std::size_t BufferLength() const { return buffer_.size() - start_; }
    // Bytes of the source not yet read into the window.
    std::int64_t UnreadBytes() const { return unread_; }
    // No character left in the window nor in the source.
    bool atEnd() const { return BufferLength() == 0 && unread_ == 0; }

    // Drops count characters (at most the window) from the front of the window.
    void consume(std::size_t count);
    // Empties the window; unread bytes stay unread.
    void clearWindow();

private:
    bool fail(int errorNumber, const std::string &errorText);

    ParseSource &source_;
    ParseErrorBox &errorBox_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::int64_t unread_ = 0;
    bool open_ = false;
};

} // namespace trawlix
