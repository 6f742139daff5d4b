/*
 * Turns stored bytes into report-page text. pageText returns pure ASCII unchanged and passes
 * anything with a high byte through displayText. htmlText and markerValue build on pageText, and
 * trimmedText strips spaces only.
 */
#include "trawlix/reports/core/page_text.h"

#include "trawlix/platform/display_text.h"

namespace trawlix {

std::string EscapeHTML(const std::string &value)
{
    std::string out;
    out.reserve(value.size() + 16);
    for (char c : value) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string pageText(const std::string &bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return displayText(bytes).toStdString();
    return bytes;
}

std::string htmlText(const std::string &bytes) { return EscapeHTML(pageText(bytes)); }

std::string markerValue(const std::string &text)
{
    std::string out;
    std::string in = pageText(text);
    out.reserve(in.size() + 4);
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        // The check looks at the output built so far, so "a-->b" becomes "a-- >b" and "x--!>"
        // becomes "x--! >".
        if (c == '>' && out.size() >= 2 &&
            (out.compare(out.size() - 2, 2, "--") == 0 ||
             (out.size() >= 3 && out.compare(out.size() - 3, 3, "--!") == 0)))
            out += ' ';
        out += c;
    }
    return out;
}

std::string trimmedText(const std::string &text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only the space character counts as a blank; tabs and line breaks stay.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace trawlix
