#pragma once
// A page's text divided as a browser's tokenizer divides it: running text, tags, comments, the
// text of elements whose content is not markup (script, style, ...), so that the repair knows
// which links a browser sees and where a comment may begin and end without changing what the
// page shows. Plain C++: any bytes a user's file holds are read here.

#include <cstddef>
#include <string>
#include <vector>

namespace quorrel {

struct HtmlSpan {
    enum class Kind {
        Text,     // running text between tags
        Tag,      // a start or end tag, quoted attribute values and line breaks inside it included
        Bogus,    // "<!DOCTYPE ...>", "<?...>", "</ ...>": markup up to the next ">", never shown
        Comment,  // "<!--" up to and including the "-->" or "--!>" that ends it (or the page's end)
        RawTag,   // the start or end tag of an element whose content is not markup
        RawText,  // that content: no tag or comment begins inside it, only its end tag ends it
    };
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

// The spans of page, in order, covering every byte once. Comments end where a browser ends them:
// "<!-->" and "<!--->" are whole comments, otherwise the first "-->" or "--!>"; a comment without
// its end runs to the page's end. Inside a tag a quoted value runs to its closing quote, line
// breaks and ">" included. The content of script, style, textarea, title, xmp, iframe, noembed,
// noframes and noscript (as a browser that runs scripts reads it) runs to the first end tag of
// the same name.
std::vector<HtmlSpan> htmlSpans(const std::string &page);

// The span that holds the byte at offset (spans as htmlSpans gives them, offset inside the page).
const HtmlSpan &spanAt(const std::vector<HtmlSpan> &spans, std::size_t offset);

} // namespace quorrel
