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
};

enum class TextKind { Page, Stylesheet };

// References are taken for images and for the audio and media kinds that `types` takes.
// A reference runs from the nearest "\", "/", quote, "=", ",", "(", ")", "<" or ">" before it
// (and, outside a quoted value, blank) to the end of its extension; "?query" and "#fragment"
// are not part of it.
PageReading readPage(std::string_view text, const TypeFlags &types, TextKind kind = TextKind::Page);

} // namespace tidyrun
