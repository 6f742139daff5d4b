#pragma once
// Reading a page (or a stylesheet) for the image, audio and media files it names and for the
// pages it links to. The whole text counts, wherever the <html> tag stands; only comments are
// left out. Nothing in a page stops the reading: text that is no reference is skipped.

#include "tidyrun/core/file_kinds.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidyrun {

struct PageReading {
    // File names as written (not decoded), in the order found, repeats kept.
    std::vector<std::string> references;
    // Link texts as written, in the order found: every value naming a page (".htm", ".html",
    // ".shtm", ".shtml") and every href ending in "/".
    std::vector<std::string> links;
    // Other readings of the same text, which keep a file or page of that name but are never
    // missing: of a quoted value that holds several names set apart by blanks, the whole value;
    // of one that holds a single name with blanks, the part after the last blank. Pages named
    // in running text (from the nearest double quote before the name to the next one) come only
    // here; so do files named in running text between double quotes (with no tag between them)
    // when the name holds a blank, with the part after its last blank ("holiday 2.jpg", "2.jpg").
    // Such a file without a blank is a reference.
    std::vector<std::string> otherReferences;
    std::vector<std::string> otherLinks;
};

enum class TextKind { Page, Stylesheet };

// References are taken for images and for the audio and media kinds that `types` takes.
// A reference runs from the nearest "\", "/", quote, "=", ",", "(", ")", "<" or ">" before it
// (and, outside a quoted value, blank) to the end of its extension; "?query" and "#fragment"
// are not part of it. Inside a quoted value, names that blanks set apart count each
// ("a.gif b.gif"). The work is linear in the length of the text.
// The text is taken by value: the reading blanks out comments in it.
PageReading readPage(std::string text, const TypeFlags &types, TextKind kind = TextKind::Page);

// A reference or link as written in a page, as a browser reads it: its character references
// decoded ("q&amp;a.html" is "q&a.html", "&#45;" and "&#x2D;" are "-"), tabs and line breaks
// inside it removed and blanks at its ends trimmed. %XX sequences stay (the match decodes them).
std::string asBrowserReads(std::string_view written);
// The file name a browser asks for by a reference as written: read as above, the "?query" and
// "#fragment" dropped, the text after the last "/" or "\" ("img&#47;a.gif" names "a.gif").
std::string fileNameAsBrowserReads(std::string_view written);

} // namespace tidyrun
