#pragma once
// Reading a page (or a stylesheet) for the image, audio and media files it names and for the
// pages it links to, as a browser reads the page: decoded by the charset its <meta> declares,
// cut into tags, values, comments and text by the suite's HTML tokenizer. The whole text counts,
// wherever the <html> tag stands; comments are left out (a server-side include is read). Nothing
// in a page stops the reading: text that is no reference is skipped.

#include "tidyrun/core/file_kinds.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidyrun {

struct PageReading {
    // File names as written (not decoded), in the order found, repeats kept.
    std::vector<std::string> references;
    // Link texts as written (query and fragment dropped), in the order found: every value naming
    // a page (".htm", ".html", ".shtm", ".shtml", found after decoding), every href that may
    // name a folder ("gal/", "gal", "/"), every page a server-side include names.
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
// - A value that is one URL (href, src, background, poster, data, action, ... ; url() of CSS;
//   the URL of a refresh; an include's virtual= or file=) names the last part of its path as a
//   browser reads it: its quotes and ends bound it ("photo(1).jpg", "bob's.jpg", "a,b.gif"),
//   "\" is "/", the host and empty segments are no name ("img//x.gif" names "x.gif"), the
//   extension is found after references and %XX are decoded ("x&#46;html", "%2Ehtml"); a
//   "name=file" of its query names that file too. mailto:, data: and other schemes that are no
//   web page name nothing; javascript: is read as script.
// - CSS (style elements, style attributes after their references are decoded, stylesheets):
//   url() with its quotes and escapes; comments left out; quoted strings as values below.
// - Text that is no URL (other attribute values, quoted strings of script, running text): a
//   name runs from the nearest "\", "/", quote, "=", ",", "(", ")", "<" or ">" before it (and,
//   outside a quoted value, blank) to the end of its extension; inside a quoted value, names
//   that blanks set apart count each ("a.gif b.gif"); in a srcset only commas set them apart.
// - Script text is read whole, also inside old-style hiding ("<script><!-- ... //-->"), and
//   so is what a page shows without scripts, plug-ins or frames (noscript, noembed, noframes).
// The work is linear in the length of the text.
PageReading readPage(std::string text, const TypeFlags &types, TextKind kind = TextKind::Page);

// A reference or link as written in a page, as a browser reads it: its character references
// decoded ("q&amp;a.html" is "q&a.html", "&#45;" and "&#x2D;" are "-"), tabs and line breaks
// inside it removed and blanks at its ends trimmed. %XX sequences stay (the match decodes them).
std::string asBrowserReads(std::string_view written);
// The file name a browser asks for by a reference as written: read as above, the "?query" and
// "#fragment" dropped, the text after the last "/" or "\" ("img&#47;a.gif" names "a.gif").
std::string fileNameAsBrowserReads(std::string_view written);

} // namespace tidyrun
