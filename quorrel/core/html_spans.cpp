/*
 * Splits a page into HtmlSpan ranges by running the suite tokenizer with scripting off and mapping
 * each token to a span kind. Tokens are handled one behind the reader, so the next token and the
 * previous token's kind and name are at hand, and a tag is marked RawTag by what lies next to it.
 * A flag set at each script start tag decides whether the script text after it is ScriptText or
 * Inert. spanAt then finds, by binary search, the span that holds an offset.
 */
#include "quorrel/core/html_spans.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace quorrel {

namespace {

using Kind = HtmlSpan::Kind;
using suite::html::TextKind;
using suite::html::TokenKind;

// A start tag with one of these names never opens an element, whatever its form.
bool isVoidElement(const std::string &name)
{
    static const char *const names[] = {"area",  "base",   "basefont", "bgsound", "br",    "col",
                                        "embed", "frame",  "hr",       "img",     "input", "keygen",
                                        "link",  "meta",   "param",    "source",  "track", "wbr"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
}

// Used only to mark a start and end tag of the same name that meet with nothing between them,
// where the empty content gives no text token to go by.
bool isRawElement(const std::string &name)
{
    static const char *const names[] = {"script", "style",   "textarea", "title",    "xmp",
                                        "iframe", "noembed", "noframes", "plaintext"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
}

} // namespace

// The type attribute wins even when empty; language counts only without type and only when not
// empty. Examples: type " Text/JavaScript " reads "text/javascript" and language "JavaScript1.2"
// reads "text/javascript1.2", both classic; type "module" is not.
bool isClassicScript(const suite::html::Token &tag)
{
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
            s.remove_prefix(1);
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
            s.remove_suffix(1);
        std::string out;
        for (const char c : s)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string type;
    if (const suite::html::Attribute *attribute = suite::html::findAttribute(tag, "type"))
        type = trimmed(attribute->value);
    else if (const suite::html::Attribute *language = suite::html::findAttribute(tag, "language");
             language && !language->value.empty())
        type = "text/" + trimmed(language->value);
    static const char *const javaScript[] = {
        "",
        "application/ecmascript",
        "application/javascript",
        "application/x-ecmascript",
        "application/x-javascript",
        "text/ecmascript",
        "text/javascript",
        "text/javascript1.0",
        "text/javascript1.1",
        "text/javascript1.2",
        "text/javascript1.3",
        "text/javascript1.4",
        "text/javascript1.5",
        "text/jscript",
        "text/livescript",
        "text/x-ecmascript",
        "text/x-javascript",
    };
    return std::any_of(std::begin(javaScript), std::end(javaScript), [&](const char *t) { return type == t; });
}

std::vector<HtmlSpan> htmlSpans(const std::string &page)
{
    std::vector<HtmlSpan> spans;
    // Drops empty ranges (returning null) and merges text meeting the previous text span: Text
    // [0,5) then [5,9) becomes one span [0,9). The returned pointer lasts only until the next
    // push_back.
    auto add = [&](Kind kind, std::size_t begin, std::size_t end) -> HtmlSpan * {
        if (end <= begin)
            return nullptr;
        if (kind == Kind::Text && !spans.empty() && spans.back().kind == Kind::Text && spans.back().end == begin) {
            spans.back().end = end;
            return &spans.back();
        }
        spans.push_back({kind, begin, end});
        return &spans.back();
    };
    suite::html::TokenizerOptions options;
    // Without scripting, noscript content is read as markup.
    options.scripting = false;
    // Read as a stream, with the token before and the token after each one at hand.
    suite::html::Tokenizer tokenizer(page, options);
    suite::html::Token token;
    suite::html::Token after;
    struct Before {
        TokenKind kind;
        TextKind textKind;
        std::string name;
    };
    Before before{TokenKind::Text, TextKind::Data, {}};
    bool hasBefore = false;
    bool hasToken = tokenizer.next(token);
    bool classic = true;
    while (hasToken) {
        // The next token is fetched before the current one is handled, so a start tag can look at
        // what follows it.
        const bool hasAfter = tokenizer.next(after);
        const std::size_t begin = token.range.begin;
        const std::size_t end = token.range.end;
        switch (token.kind) {
        case TokenKind::Text:
            // Running text is Text, script text after a classic script tag is ScriptText, and
            // every other text kind is Inert.
            if (token.textKind == TextKind::Data)
                add(Kind::Text, begin, end);
            else if (token.textKind == TextKind::ScriptData && classic)
                add(Kind::ScriptText, begin, end);
            else
                add(Kind::Inert, begin, end);
            break;
        case TokenKind::StartTag:
        case TokenKind::EndTag: {
            const bool endTag = token.kind == TokenKind::EndTag;
            // The tags around text that the tokenizer reads as not markup (or around the empty
            // content of such an element) are the tags of a raw element.
            bool raw = false;
            // Example: in "<style>a</style>" the start tag is followed by non-Data text and the
            // end tag preceded by it, so both are RawTag. In "<title></title>" the two tags meet
            // and title is raw, so both are RawTag too.
            if (!endTag && hasAfter) {
                raw = (after.kind == TokenKind::Text && after.textKind != TextKind::Data) ||
                      (after.kind == TokenKind::EndTag && after.name == token.name && isRawElement(token.name));
            } else if (endTag && hasBefore) {
                raw = (before.kind == TokenKind::Text && before.textKind != TextKind::Data) ||
                      (before.kind == TokenKind::StartTag && before.name == token.name && isRawElement(token.name));
            }
            // The flag keeps its value until the next script start tag and decides how that
            // script's text is classed.
            if (!endTag && token.name == "script")
                classic = isClassicScript(token);
            // Tag fields are filled only when the tag made a span; an empty range makes none.
            if (HtmlSpan *span = add(raw ? Kind::RawTag : Kind::Tag, begin, end)) {
                span->name = token.name;
                span->endTag = endTag;
                span->opens = !endTag && !token.selfClosing && !isVoidElement(token.name);
                span->hides = span->opens && (token.name == "template" || token.name == "noscript" ||
                                              token.name == "svg" || token.name == "math" ||
                                              suite::html::findAttribute(token, "hidden"));
                span->link = !endTag && (token.name == "a" || token.name == "area") &&
                             suite::html::findAttribute(token, "href");
            }
            break;
        }
        case TokenKind::Comment:
            add(Kind::Comment, begin, end);
            break;
        case TokenKind::Doctype:
            add(Kind::Bogus, begin, end);
            break;
        case TokenKind::CData:
            add(Kind::Inert, begin, end);
            break;
        }
        // The name is copied because token's storage is reused for the next fetch after the swap.
        before.kind = token.kind;
        before.textKind = token.textKind;
        before.name = token.name;
        hasBefore = true;
        hasToken = hasAfter;
        std::swap(token, after);
    }
    return spans;
}

// upper_bound finds the first span beginning after offset, and the span before it holds offset.
// Example: spans [0,4), [4,9), [9,12) and offset 6 give [9,12), then [4,9). A span must begin at
// or before offset.
const HtmlSpan &spanAt(const std::vector<HtmlSpan> &spans, std::size_t offset)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](std::size_t o, const HtmlSpan &s) { return o < s.begin; });
    return *std::prev(after);
}

} // namespace quorrel
