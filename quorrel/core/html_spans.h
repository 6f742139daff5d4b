#pragma once
// A page's text divided as a browser's tokenizer divides it (suite/text/html_tokenizer.h): running
// text, tags, comments, the text of elements whose content is not markup (script, style, ...), so
// that the repair knows where a comment may begin and end without changing what the page shows.
// Plain C++: any bytes a user's file holds are read here.

#include "suite/text/html_tokenizer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorrel {

struct HtmlSpan {
    enum class Kind {
        Text,       // running text between tags
        Tag,        // a start or end tag, quoted attribute values and line breaks inside it included
        Bogus,      // "<!DOCTYPE ...>": markup never shown
        Comment,    // every comment form, "<?...>" and "</ ...>" included (or up to the page's end)
        RawTag,     // the start or end tag of an element whose content is not markup
        ScriptText, // the text of a classic script: a line of it is commented by "<!--" for the
                    // script too
        Inert,      // other text that is not markup (style, textarea, title, xmp, iframe, noembed,
                    // noframes, plaintext, a module or data script, CDATA): never changed
    };
    Kind kind;
    std::size_t begin;
    std::size_t end;
    // Tags: the lower-cased name; whether it is an end tag; whether it opens an element that
    // goes on after it (a start tag that is neither void nor self-closing); whether that element
    // keeps its content from being shown (template, noscript, or a hidden attribute) or changes
    // how it is read (svg and math, where CDATA is text); whether it is the start tag of a link a
    // browser follows (an a or area element with an href).
    std::string name = {};
    bool endTag = false;
    bool opens = false;
    bool hides = false;
    bool link = false;
};

// The spans of page, in order, covering every byte once, read as a browser without scripts
// reads them (noscript holds markup), as link extraction reads the page.
std::vector<HtmlSpan> htmlSpans(const std::string &page);

// Whether a script start tag's text is classic JavaScript, which a browser runs: no type, an empty
// one or a JavaScript type, or without a type a language. A module, JSON and any other data block
// are not: a comment would break them, and a browser never reads them as markup.
bool isClassicScript(const suite::html::Token &scriptTag);

// The span that holds the byte at offset (spans as htmlSpans gives them, offset inside the page).
const HtmlSpan &spanAt(const std::vector<HtmlSpan> &spans, std::size_t offset);

} // namespace quorrel
