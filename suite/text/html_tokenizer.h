#pragma once
// One HTML tokenizer for the suite: where a tag, an attribute value, a comment, a doctype, a
// CDATA section or the text of script, style, textarea, title and their kin begins and ends, as
// a browser's tokenizer decides it. Each token carries its byte range in the page, so a program
// can report, match or rewrite the page as written.
//
// The tokenizer follows the HTML standard's tokenization states: tags end at the first '>'
// outside a quoted value (double or single quotes); every comment form ("<!---->", "<!-->",
// "<!--->", "--!>", bogus comments from "<?", "</ " and "<!x"); after a start tag of script the
// script data states (with their escaped states), of style, xmp, iframe, noembed, noframes (and
// noscript when scripting is on) raw text, of textarea and title escapable raw text, of
// plaintext the rest of the page; such text ends only at its own end tag, in any case. Inside
// svg and math (outside their HTML integration points) those elements are ordinary tags and
// "<![CDATA[ ... ]]>" is a CDATA section; elsewhere it is a bogus comment. Inside a select a
// browser ignores most tags (style, xmp, iframe, svg among them) and reads what follows as
// markup. Text is bytes, ranges and text kept as written; names are lower-cased in ASCII;
// attribute values have their character references decoded by the attribute rules. A NUL byte in
// a name or a value reads as U+FFFD, as in a browser.

#include "suite/text/html_tree_state.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace suite::html {

struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - begin; }
    bool empty() const { return end == begin; }
    std::string_view in(std::string_view page) const { return page.substr(begin, end - begin); }
};

enum class TokenKind {
    Text,     // a run of text between markup; `textKind` says which kind
    StartTag, // "<name ...>"
    EndTag,   // "</name ...>"
    Comment,  // every comment form, and bogus comments ("<?php ... >", "<!x>", "</ x>"); "</>",
              // which a browser drops, comes as an empty comment
    Doctype,  // "<!DOCTYPE ...>"
    CData,    // "<![CDATA[ ... ]]>" inside svg or math
};

enum class TextKind {
    Data,             // ordinary text: character references count, markup may follow
    RawText,          // style, xmp, iframe, noembed, noframes, noscript (scripting on)
    EscapableRawText, // textarea, title: character references count, markup does not
    ScriptData,       // script
    PlainText,        // after <plaintext>: the rest of the page
};

struct Attribute {
    std::string name;  // lower-cased in ASCII
    std::string value; // character references decoded by the attribute rules
    Range nameRange;   // the name as written
    Range valueRange;  // the value as written, inside its quotes; empty at the name's end when
                       // the attribute has no value
    char quote = 0;    // '"' or '\'' for a quoted value, 0 otherwise
    bool hasValue = false;
    bool duplicate = false; // a later attribute of a name the tag already has; a browser drops it
};

struct Token {
    TokenKind kind = TokenKind::Text;
    Range range;   // the whole token as written: "<a href=x>", "<!--c-->", a run of text
    Range content; // text: as `range`; comment: between its markers; CDATA: between
                   // "<![CDATA[" and "]]>"; doctype: after "<!DOCTYPE"; tags: the name
    std::string name; // tags: the lower-cased name; doctype: its name; otherwise empty
    std::vector<Attribute> attributes; // start and end tags (an end tag's are ignored by a browser)
    bool selfClosing = false;
    TextKind textKind = TextKind::Data; // text tokens: which kind of text
    bool closed = true; // false when the page ended inside the token (a tag or comment left open);
                        // a browser drops an unclosed tag and ends an unclosed comment at the end
};

struct TokenizerOptions {
    bool scripting = true; // noscript's content is raw text, as in a browser that runs scripts
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view page, TokenizerOptions options = {});

    // The next token of the page, false at its end. Consecutive text of one kind comes as one
    // token. `token` is overwritten; its buffers are reused from call to call.
    bool next(Token &token);

    // Where the next token begins.
    std::size_t position() const { return pos_; }

    // A page read in pieces. While more of it is to come, next() gives only tokens that what
    // follows cannot change (a run of text is given in pieces that stop short of the view's end)
    // and answers false with wantsMore() set where the next token needs more of the page.
    // continueIn() then goes on in a new view of the page: its first `dropped` bytes (none at or
    // after position()) cut off and what has come since appended; `last` when it ends the page.
    // Ranges of later tokens are in the new view.
    void continueIn(std::string_view view, std::size_t dropped, bool last);
    bool wantsMore() const { return wantsMore_; }

private:
    enum class ScriptState { Plain, Escaped, DoubleEscaped };

    void reset(Token &token);
    Attribute &addAttribute(Token &token);
    bool startsMarkup(std::size_t at) const;
    void readData(Token &token);
    bool readMarkup(Token &token);
    void readBogusComment(Token &token, std::size_t from);
    void readComment(Token &token);
    void readDoctype(Token &token);
    void readCData(Token &token);
    void readTag(Token &token, TokenKind kind, std::size_t nameFrom);
    void readRawText(Token &token);
    bool isEndTagHere(std::size_t at) const;
    std::size_t rawTextEnd(std::size_t from) const;
    // Where a run of text may end at the latest: the view's end, or short of it by the longest
    // look-ahead while more of the page is to come.
    std::size_t textLimit() const;
    std::size_t scriptDataEnd(std::size_t from);
    void readTextOf(const Token &tag);

    std::string_view page_;
    TokenizerOptions options_;
    std::size_t pos_ = 0;
    bool last_ = true; // the view holds the page's end
    bool wantsMore_ = false;
    // The text kind the next text is read in, and the end tag that ends it.
    TextKind mode_ = TextKind::Data;
    std::string endTag_;
    ScriptState script_ = ScriptState::Plain;
    TreeState tree_;
    // Attributes of earlier tags, kept so that their buffers serve the next ones.
    std::vector<Attribute> spare_;
};

// Every token of a page, in order.
std::vector<Token> tokenize(std::string_view page, TokenizerOptions options = {});

// The first attribute of the tag with this lower-case name, nullptr when it has none.
const Attribute *findAttribute(const Token &tag, std::string_view name);

} // namespace suite::html
