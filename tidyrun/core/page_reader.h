#pragma once
// Reading a page (or a stylesheet) for the image, audio and media files it names and for the
// pages it links to, as a browser reads the page: decoded by its byte-order mark or the charset
// its <meta> declares (any encoding a browser knows; a stylesheet by its own, else by the page's
// that loads it), cut into tags, values, comments and text by the suite's HTML tokenizer. The whole text counts,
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
    // Pages named in running text of code samples (pre, code, samp, kbd) come here too, and so do
    // the names of the query of a URL of another host: they keep, but are never missing.
    std::vector<std::string> otherReferences;
    std::vector<std::string> otherLinks;
    // URLs that may name a folder of the site, read as a browser reads them (query and fragment
    // dropped): any URL other than an href's page or extension-less name ("..", ".", "dir/" in a
    // src, action or data, "v1.2"). Such a link keeps that folder's index page where the site has
    // one; it is never missing and never external.
    std::vector<std::string> folderLinks;
    // The first <base href> of the page as a browser reads it; empty when there is none.
    std::string base;
    // The encoding the page was read in (see suite::encodingOfPage), empty when it says none.
    std::string encoding;
    // The file names of the stylesheets it loads (%-decoded), for the encoding they fall back to.
    std::vector<std::string> stylesheets;
};

enum class TextKind { Page, Stylesheet };

// References are taken for images and for the audio and media kinds that `types` takes.
// - A value that is one URL (href, src, background, poster, data, action, ... ; url() of CSS;
//   the URL of a refresh, by the HTML standard's refresh parsing; each URL of a srcset, by its
//   candidate rules after its references are decoded; an include's virtual= or file=) names the
//   last part of its path as a
//   browser reads it: its quotes and ends bound it ("photo(1).jpg", "bob's.jpg", "a,b.gif"),
//   "\" is "/", the host and empty segments are no name ("img//x.gif" names "x.gif"), the
//   extension is found after references and %XX are decoded ("x&#46;html", "%2Ehtml"); a
//   "name=file" of its query names that file too. mailto:, data: and other schemes that are no
//   web page name nothing; javascript: is read as script. "http:page.html" (no "/" after the
//   scheme) is the same-scheme relative form: it names page.html.
// - An iframe's srcdoc is a page of its own, read as one (its links resolve against the page).
// - CSS (style elements, style attributes after their references are decoded, stylesheets):
//   url() with its quotes and escapes; comments left out; quoted strings as values below.
// - Text that is no URL (other attribute values and running text, both after their character
//   references are decoded; quoted strings of script): a
//   name runs from the nearest "\", "/", quote, "=", ",", "(", ")", "<" or ">" before it (and,
//   outside a quoted value, blank) to the end of its extension; inside a quoted value, names
//   that blanks set apart count each ("a.gif b.gif"); in a srcset only commas set them apart.
// - Script text is read whole, also inside old-style hiding ("<script><!-- ... //-->"), and
//   so is what a page shows without scripts, plug-ins or frames (noscript, noembed, noframes).
// The work is linear in the length of the text.
// `sheetEncoding`: for a stylesheet without a byte-order mark or @charset, the encoding of the
// page that loads it.
PageReading readPage(std::string text, const TypeFlags &types, TextKind kind = TextKind::Page,
                     std::string_view sheetEncoding = {});

// The spellings under which a name of a page is looked up among the files: as written, as a
// browser reads it (fileNameAsBrowserReads), and each of these %-decoded; each once.
std::vector<std::string> spellingsOf(std::string_view written);

// A reference or link as written in a page, as a browser reads it: its character references
// decoded ("q&amp;a.html" is "q&a.html", "&#45;" and "&#x2D;" are "-"), tabs and line breaks
// inside it removed and blanks at its ends trimmed. %XX sequences stay (the match decodes them).
std::string asBrowserReads(std::string_view written);
// The file name a browser asks for by a reference as written: read as above, the "?query" and
// "#fragment" dropped, the text after the last "/" or "\" ("img&#47;a.gif" names "a.gif").
std::string fileNameAsBrowserReads(std::string_view written);

} // namespace tidyrun
