/*
 * Classifies files by the text after their last dot, decides which kinds a run takes, and supplies
 * small byte-level text helpers for names and URLs. kindOfName hands the extension to
 * kindOfExtension, whose result TypeFlags::takes, isAudio and isMedia then judge. Letter case is
 * folded with lowerAscii, so only ASCII letters change.
 */
#include "tidyrun/core/file_kinds.h"

#include "suite/text/url_reading.h"

namespace tidyrun {

FileKind kindOfExtension(std::string_view extension)
{
    // No listed extension is longer than five letters ("shtml"), so a longer one is Other without
    // lowering a copy.
    if (extension.size() > 5)
        return FileKind::Other;
    const std::string e = lowerCase(extension);
    if (e == "htm" || e == "html" || e == "shtm" || e == "shtml")
        return FileKind::Page;
    if (e == "css")
        return FileKind::Stylesheet;
    if (e == "jpg" || e == "jpeg" || e == "jpe" || e == "gif" || e == "tif" || e == "tiff")
        return FileKind::Image;
    if (e == "wav")
        return FileKind::Wav;
    if (e == "mid" || e == "midi")
        return FileKind::Mid;
    if (e == "ra" || e == "ram")
        return FileKind::Ra;
    if (e == "avi")
        return FileKind::Avi;
    if (e == "mov")
        return FileKind::Mov;
    if (e == "mpg" || e == "mpeg" || e == "mpe" || e == "mp2" || e == "mp3" || e == "mp4")
        return FileKind::Mpg;
    return FileKind::Other;
}

FileKind kindOfName(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    // No dot, or a dot only at the start as in ".html", gives Other; "a." passes an empty
    // extension, which is Other as well.
    if (dot == std::string_view::npos || dot == 0)
        return FileKind::Other;
    return kindOfExtension(fileName.substr(dot + 1));
}

bool TypeFlags::takes(FileKind kind) const
{
    switch (kind) {
    // Images are taken whatever the flags; Page, Stylesheet and Other never are.
    case FileKind::Image: return true;
    case FileKind::Wav: return wav;
    case FileKind::Mid: return mid;
    case FileKind::Ra: return ra;
    case FileKind::Avi: return avi;
    case FileKind::Mov: return mov;
    case FileKind::Mpg: return mpg;
    default: return false;
    }
}

bool isAudio(FileKind kind)
{
    return kind == FileKind::Wav || kind == FileKind::Mid || kind == FileKind::Ra;
}

bool isMedia(FileKind kind)
{
    return kind == FileKind::Avi || kind == FileKind::Mov || kind == FileKind::Mpg;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

void appendUtf8(std::string &out, uint32_t cp)
{
    // For example, U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F)
    // = 0xA9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%"; a trailing "%4", or a pair with a non-hex digit, is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = suite::hexDigitValue(text[i + 1]), lo = suite::hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // For example, "%2F" gives 2*16+15 = 47, the byte "/"; "%00" puts a NUL byte in
                // the output.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string_view lastPathPart(std::string_view path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string stripImageName(std::string_view path) { return std::string(lastPathPart(path)); }

bool startsWithIgnoringCase(std::string_view text, size_t at, std::string_view lowerWord)
{
    // A start too near the end fails here, before any byte past the end is read.
    if (at + lowerWord.size() > text.size())
        return false;
    for (size_t i = 0; i < lowerWord.size(); ++i)
        if (lowerAscii(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

size_t findIgnoringCase(std::string_view text, std::string_view lowerWord, size_t from)
{
    // Tries each start from `from` while the word still fits; an empty word matches at `from`
    // itself when `from` is within the text.
    for (size_t i = from; i + lowerWord.size() <= text.size(); ++i)
        if (startsWithIgnoringCase(text, i, lowerWord))
            return i;
    return std::string_view::npos;
}

} // namespace tidyrun
