// Fuzzes Tidyrun's page reader. The first byte chooses a page or a stylesheet and the audio and
// media kinds looked for; the rest is read as it stands and once more as the value of a quoted
// attribute that is no URL, where names that blanks set apart count each. What comes back must be names of the
// kinds asked for, taken from the text (after its character references are decoded), and no more
// than a few times as long as the text: the reading is linear, however many names a value holds
// and however deep srcdoc pages stand in each other.

#include "suite/text/html_tokenizer.h"
#include "tidyrun/core/page_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t bytesOf(const tidyrun::PageReading &r)
{
    size_t bytes = 0;
    for (const auto *list : {&r.references, &r.otherReferences, &r.links, &r.otherLinks, &r.folderLinks,
                             &r.stylesheets})
        for (const std::string &name : *list)
            bytes += name.size();
    return bytes;
}

// `source`: the text the names must come from (none where comments are blanked out of it).
void checkNames(const tidyrun::PageReading &r, const tidyrun::TypeFlags &types,
                std::string_view source = {})
{
    for (const auto *list : {&r.references, &r.otherReferences})
        for (const std::string &name : *list) {
            check(!name.empty() && name.front() != '.');
            // The kind is the name's as a browser reads it: "x%2Egif" is a gif.
            check(types.takes(tidyrun::kindOfName(name))
                  || types.takes(tidyrun::kindOfName(
                      tidyrun::percentDecoded(tidyrun::fileNameAsBrowserReads(name)))));
            check(source.empty() || source.find(name) != std::string_view::npos);
        }
    for (const std::string &link : r.otherLinks)
        check(tidyrun::kindOfExtension(std::string_view(link).substr(link.rfind('.') + 1))
              == tidyrun::FileKind::Page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    tidyrun::TypeFlags types;
    types.wav = mode & 2;
    types.mid = mode & 4;
    types.ra = mode & 8;
    types.avi = mode & 16;
    types.mov = mode & 32;
    types.mpg = mode & 64;
    const auto kind = (mode & 1) ? tidyrun::TextKind::Stylesheet : tidyrun::TextKind::Page;

    const tidyrun::PageReading plain = tidyrun::readPage(std::string(text), types, kind);
    checkNames(plain, types);
    // Decoding may triple the text (a windows-1252 byte above 127, a NUL read as U+FFFD), and a
    // srcdoc page is read again inside its page, three deep at most: still linear.
    check(bytesOf(plain) <= 32 * text.size() + 64);

    // The same bytes as one quoted value (without the quotes that would end it early and the "<"
    // that could open a comment).
    std::string value;
    for (const char c : text)
        if (c != '"' && c != '<')
            value += c;
    const std::string page = "<div data-list=\"" + value + "\">";
    const tidyrun::PageReading quoted = tidyrun::readPage(page, types);
    // The names come from the value as the tokenizer gives it: references decoded, NUL read as
    // U+FFFD.
    const std::vector<suite::html::Token> tokens = suite::html::tokenize(page);
    const auto *list = tokens.empty() ? nullptr : suite::html::findAttribute(tokens.front(), "data-list");
    const std::string_view source = list ? std::string_view(list->value) : std::string_view(value);
    checkNames(quoted, types, source);
    check(bytesOf(quoted) <= 4 * std::max(source.size(), value.size()) + 64);
    return 0;
}
