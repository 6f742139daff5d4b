#pragma once
// What a file is, by its last extension, and which kinds a run looks for.
// Extensions match whole: "talk.ra" is audio, "backup.rar" is nothing, "photo.jpg.html" is a page.

#include <cstdint>
#include <string>
#include <string_view>

namespace tidyrun {

enum class FileKind { Other, Page, Stylesheet, Image, Wav, Mid, Ra, Avi, Mov, Mpg };

// The kind of an extension given without its dot, in any letter case.
FileKind kindOfExtension(std::string_view extension);
// The kind of a file name by the text after its last dot.
FileKind kindOfName(std::string_view fileName);

// The audio and media type boxes of a run; images are always looked for.
struct TypeFlags {
    bool wav = false, mid = false, ra = false, avi = false, mov = false, mpg = false;

    static TypeFlags all() { return {true, true, true, true, true, true}; }
    // True for images, and for an audio or media kind whose box is on.
    bool takes(FileKind kind) const;
};

bool isAudio(FileKind kind);
bool isMedia(FileKind kind);

// ASCII lower case, byte for byte.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string lowerCase(std::string_view text);
// A code point's UTF-8 bytes appended.
void appendUtf8(std::string &out, uint32_t codePoint);
// %XX sequences decoded; a malformed one stays as it is.
std::string percentDecoded(std::string_view text);
// The text after the last "/" or "\".
std::string stripImageName(std::string_view path);
std::string_view lastPathPart(std::string_view path);
// True when `lowerWord` (lower case) stands in `text` at `at`, in any letter case.
bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view lowerWord);
// Where `lowerWord` (lower case) first stands in `text` at or after `from`, in any letter case.
size_t findIgnoringCase(std::string_view text, std::string_view lowerWord, size_t from = 0);

} // namespace tidyrun
