#include "suite/text/html_tokenizer.h"

#include "suite/text/url_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace suite::html {

namespace {

// U+FFFD in UTF-8: what a NUL byte in a name or an attribute value becomes, as in a browser.
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

bool isWhitespace(char c)
{
    // '\r' counts: a browser turns it into a line feed before it tokenizes.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Bytes that end a run: a tag's name (a blank, '/' or '>'), an attribute's name (those and
// '='), an unquoted value (a blank or '>'). One look-up per byte in the loops that read tags.
struct Stops {
    std::array<bool, 256> tagName{};
    std::array<bool, 256> attributeName{};
    std::array<bool, 256> unquotedValue{};
};

constexpr Stops stops = [] {
    Stops table;
    for (char c : std::string_view(" \t\n\f\r")) {
        const auto byte = static_cast<unsigned char>(c);
        table.tagName[byte] = table.attributeName[byte] = table.unquotedValue[byte] = true;
    }
    table.tagName['/'] = table.tagName['>'] = true;
    table.attributeName['/'] = table.attributeName['>'] = table.attributeName['='] = true;
    table.unquotedValue['>'] = true;
    return table;
}();

bool stopsAt(const std::array<bool, 256> &stop, char c)
{
    return stop[static_cast<unsigned char>(c)];
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char toLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (toLower(text[i]) != lower[i])
            return false;
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lower)
{
    return text.size() - at >= lower.size() &&
           equalsIgnoringCase(text.substr(at, lower.size()), lower);
}

// Appends a name as a browser reads it: ASCII capitals lower-cased, NUL as U+FFFD.
void appendName(std::string &out, std::string_view written)
{
    for (char c : written) {
        if (c == '\0')
            out.append(Replacement);
        else
            out += toLower(c);
    }
}

void assignValue(std::string &out, std::string_view written)
{
    bool hasReference = std::memchr(written.data(), '&', written.size()) != nullptr;
    bool hasNul = std::memchr(written.data(), '\0', written.size()) != nullptr;
    if (hasReference)
        out = decodeCharacterReferences(written);
    else
        out.assign(written);
    if (hasNul) {
        std::string replaced;
        for (char c : out) {
            if (c == '\0')
                replaced.append(Replacement);
            else
                replaced += c;
        }
        out = std::move(replaced);
    }
}

const char *find(std::string_view page, std::size_t from, char c)
{
    if (from >= page.size())
        return nullptr;
    return static_cast<const char *>(std::memchr(page.data() + from, c, page.size() - from));
}

std::size_t findOrEnd(std::string_view page, std::size_t from, char c)
{
    const char *hit = find(page, from, c);
    return hit ? static_cast<std::size_t>(hit - page.data()) : page.size();
}

// Whether the tag's last attribute repeats an earlier name. Most tags have a few attributes and
// are compared one by one; past that the names go in a set, so that a tag of thousands of
// attributes costs no more than its length.
bool isDuplicate(const Token &tag, std::unordered_set<std::string> &names)
{
    constexpr std::size_t FewAttributes = 16;
    const std::string &name = tag.attributes.back().name;
    std::size_t count = tag.attributes.size();
    if (count <= FewAttributes) {
        for (std::size_t k = 0; k + 1 < count; ++k) {
            if (tag.attributes[k].name == name)
                return true;
        }
        return false;
    }
    if (names.empty()) {
        for (std::size_t k = 0; k + 1 < count; ++k)
            names.insert(tag.attributes[k].name);
    }
    return !names.insert(name).second;
}

} // namespace

Tokenizer::Tokenizer(std::string_view page, TokenizerOptions options)
    : page_(page)
    , options_(options)
{
}

void Tokenizer::reset(Token &token)
{
    token.kind = TokenKind::Text;
    token.name.clear();
    // Keep the string buffers an attribute took from the heap for the next tag instead of
    // freeing them; short texts live inside the string and cost nothing to make again.
    static const std::size_t inPlace = std::string().capacity();
    for (auto &attribute : token.attributes) {
        if (attribute.name.capacity() > inPlace || attribute.value.capacity() > inPlace)
            spare_.push_back(std::move(attribute));
    }
    token.attributes.clear();
    token.selfClosing = false;
    token.textKind = TextKind::Data;
    token.closed = true;
}

Attribute &Tokenizer::addAttribute(Token &token)
{
    if (spare_.empty()) {
        token.attributes.emplace_back();
    } else {
        token.attributes.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    Attribute &attribute = token.attributes.back();
    attribute.name.clear();
    attribute.value.clear();
    attribute.nameRange = {};
    attribute.valueRange = {};
    attribute.quote = 0;
    attribute.hasValue = false;
    attribute.duplicate = false;
    return attribute;
}

// Further than this past a token's end no decision of the tokenizer looks ("<![CDATA[", an end
// tag's name and the byte after it, "--!>"). While more of the page is to come, a run of text ends
// at the first '<' this near the view's end or past it (or at the view's end where none is).
constexpr std::size_t LookAhead = 32;

std::size_t Tokenizer::textLimit() const
{
    if (last_)
        return page_.size();
    return page_.size() > LookAhead ? page_.size() - LookAhead : 0;
}

void Tokenizer::continueIn(std::string_view view, std::size_t dropped, bool last)
{
    page_ = view;
    pos_ -= std::min(dropped, pos_);
    last_ = last;
    wantsMore_ = false;
}

bool Tokenizer::next(Token &token)
{
    wantsMore_ = false;
    if (pos_ >= textLimit()) {
        wantsMore_ = !last_;
        return false;
    }
    reset(token);
    std::size_t begin = pos_;
    const TextKind mode = mode_;
    const ScriptState script = script_;
    if (mode_ == TextKind::Data) {
        if (page_[pos_] != '<' || !readMarkup(token))
            readData(token);
    } else {
        readRawText(token);
    }
    token.range = {begin, pos_};
    if (!last_ && (token.kind == TokenKind::Text ? pos_ == begin
                                                 : pos_ + LookAhead > page_.size())) {
        // What is still to come may change this token: it is read again in the next view.
        pos_ = begin;
        mode_ = mode;
        script_ = script;
        wantsMore_ = true;
        return false;
    }
    if (token.kind == TokenKind::Text)
        token.content = token.range;
    if (token.kind == TokenKind::StartTag && token.closed) {
        if (tree_.startTag(token))
            readTextOf(token);
    } else if (token.kind == TokenKind::EndTag && token.closed) {
        tree_.endTag(token);
    }
    return true;
}

// Text up to the next '<' that starts markup; a '<' that starts none ("<1", "< a", "<" at the
// end) is text and the run goes on.
void Tokenizer::readData(Token &token)
{
    token.kind = TokenKind::Text;
    token.textKind = TextKind::Data;
    const std::size_t limit = textLimit();
    std::size_t at = pos_ + (page_[pos_] == '<' ? 1 : 0);
    while (true) {
        at = findOrEnd(page_, at, '<');
        if (at >= limit || startsMarkup(at))
            break;
        ++at;
    }
    pos_ = at;
}

bool Tokenizer::startsMarkup(std::size_t at) const
{
    if (at + 1 >= page_.size())
        return false;
    char c = page_[at + 1];
    if (isAsciiAlpha(c) || c == '!' || c == '?')
        return true;
    // "</" starts markup unless the page ends right after it.
    return c == '/' && at + 2 < page_.size();
}

// Markup at a '<': a tag, a comment, a doctype or a CDATA section. False when the '<' is text.
bool Tokenizer::readMarkup(Token &token)
{
    if (!startsMarkup(pos_))
        return false;
    char c = page_[pos_ + 1];
    if (isAsciiAlpha(c)) {
        readTag(token, TokenKind::StartTag, pos_ + 1);
    } else if (c == '/') {
        char after = page_[pos_ + 2];
        if (isAsciiAlpha(after)) {
            readTag(token, TokenKind::EndTag, pos_ + 2);
        } else if (after == '>') {
            // "</>": a browser drops it and shows nothing; it comes as an empty comment.
            token.kind = TokenKind::Comment;
            token.content = {pos_ + 2, pos_ + 2};
            pos_ += 3;
        } else {
            readBogusComment(token, pos_ + 2);
        }
    } else if (c == '?') {
        readBogusComment(token, pos_ + 1);
    } else if (page_.compare(pos_ + 2, 2, "--") == 0) {
        readComment(token);
    } else if (startsWithIgnoringCase(page_, pos_ + 2, "doctype")) {
        readDoctype(token);
    } else if (page_.compare(pos_ + 2, 7, "[CDATA[") == 0 && tree_.inForeignElement()) {
        readCData(token);
    } else {
        readBogusComment(token, pos_ + 2);
    }
    return true;
}

// A bogus comment: its text runs from `from` to the first '>'.
void Tokenizer::readBogusComment(Token &token, std::size_t from)
{
    token.kind = TokenKind::Comment;
    std::size_t end = findOrEnd(page_, from, '>');
    token.content = {from, end};
    token.closed = end < page_.size();
    pos_ = token.closed ? end + 1 : end;
}

// "<!--" and what follows, by the comment states: "<!-->" and "<!--->" are empty comments,
// "-->" and "--!>" end one, and the page's end ends it without its last dashes.
void Tokenizer::readComment(Token &token)
{
    token.kind = TokenKind::Comment;
    std::size_t from = pos_ + 4;
    std::size_t i = from;
    std::size_t size = page_.size();
    if (i < size && page_[i] == '>') {
        token.content = {from, from};
        pos_ = i + 1;
        return;
    }
    if (i + 1 < size && page_[i] == '-' && page_[i + 1] == '>') {
        token.content = {from, from};
        pos_ = i + 2;
        return;
    }
    if (i + 1 >= size && (i >= size || page_[i] == '-')) {
        // "<!--" or "<!---" at the page's end: an empty comment left open.
        token.content = {from, from};
        token.closed = false;
        pos_ = size;
        return;
    }
    while (true) {
        i = findOrEnd(page_, i, '-');
        if (i >= size) {
            token.content = {from, size};
            break;
        }
        // At a dash: count the run of dashes, then see what ends it.
        std::size_t dashes = i;
        while (dashes < size && page_[dashes] == '-')
            ++dashes;
        std::size_t run = dashes - i;
        if (dashes >= size) {
            // The page ends in dashes: one or two of them close nothing and are not text.
            token.content = {from, size - std::min<std::size_t>(run, 2)};
            break;
        }
        if (run >= 2 && page_[dashes] == '>') {
            token.content = {from, dashes - 2};
            pos_ = dashes + 1;
            return;
        }
        if (run >= 2 && page_[dashes] == '!') {
            if (dashes + 1 >= size) {
                token.content = {from, dashes - 2};
                break;
            }
            if (page_[dashes + 1] == '>') {
                token.content = {from, dashes - 2};
                pos_ = dashes + 2;
                return;
            }
        }
        i = dashes;
    }
    token.closed = false;
    pos_ = size;
}

// "<!DOCTYPE": a browser ends it at the first '>', quoted or not; its name is the first word.
void Tokenizer::readDoctype(Token &token)
{
    token.kind = TokenKind::Doctype;
    std::size_t from = pos_ + 9;
    std::size_t end = findOrEnd(page_, from, '>');
    token.content = {from, end};
    std::size_t i = from;
    while (i < end && isWhitespace(page_[i]))
        ++i;
    std::size_t nameFrom = i;
    while (i < end && !isWhitespace(page_[i]))
        ++i;
    appendName(token.name, page_.substr(nameFrom, i - nameFrom));
    token.closed = end < page_.size();
    pos_ = token.closed ? end + 1 : end;
}

void Tokenizer::readCData(Token &token)
{
    token.kind = TokenKind::CData;
    std::size_t from = pos_ + 9;
    std::size_t end = page_.find("]]>", from);
    if (end == std::string_view::npos) {
        token.content = {from, page_.size()};
        token.closed = false;
        pos_ = page_.size();
        return;
    }
    token.content = {from, end};
    pos_ = end + 3;
}

// A start or end tag whose name begins at `nameFrom`, by the tag, attribute and self-closing
// states: it ends at the first '>' outside a quoted value.
void Tokenizer::readTag(Token &token, TokenKind kind, std::size_t nameFrom)
{
    token.kind = kind;
    std::size_t size = page_.size();
    std::size_t i = nameFrom;
    while (i < size && !stopsAt(stops.tagName, page_[i]))
        ++i;
    token.content = {nameFrom, i};
    appendName(token.name, page_.substr(nameFrom, i - nameFrom));

    std::unordered_set<std::string> names; // filled only for tags of many attributes

    // Before attribute name, with the self-closing state folded in: a '/' not right before '>'
    // is skipped as a browser skips it.
    while (true) {
        while (i < size && isWhitespace(page_[i]))
            ++i;
        if (i >= size)
            break;
        char c = page_[i];
        if (c == '>') {
            pos_ = i + 1;
            return;
        }
        if (c == '/') {
            ++i;
            if (i < size && page_[i] == '>') {
                token.selfClosing = true;
                pos_ = i + 1;
                return;
            }
            continue;
        }
        // Attribute name: its first character may be '='; then up to a blank, '/', '>' or '='.
        Attribute &attribute = addAttribute(token);
        std::size_t nameBegin = i++;
        while (i < size && !stopsAt(stops.attributeName, page_[i]))
            ++i;
        attribute.nameRange = {nameBegin, i};
        appendName(attribute.name, page_.substr(nameBegin, i - nameBegin));
        attribute.duplicate = isDuplicate(token, names);
        // After attribute name.
        std::size_t afterName = i;
        while (i < size && isWhitespace(page_[i]))
            ++i;
        if (i >= size || page_[i] != '=') {
            attribute.valueRange = {afterName, afterName};
            continue; // a new attribute, '/', '>' or the end
        }
        ++i; // '='
        attribute.hasValue = true;
        while (i < size && isWhitespace(page_[i]))
            ++i;
        if (i >= size) {
            attribute.valueRange = {size, size};
            break;
        }
        c = page_[i];
        if (c == '"' || c == '\'') {
            attribute.quote = c;
            std::size_t valueBegin = i + 1;
            std::size_t valueEnd = findOrEnd(page_, valueBegin, c);
            attribute.valueRange = {valueBegin, valueEnd};
            assignValue(attribute.value, page_.substr(valueBegin, valueEnd - valueBegin));
            if (valueEnd >= size) {
                i = size;
                break;
            }
            i = valueEnd + 1;
            // After a quoted value anything other than a blank, '/' or '>' starts the next
            // attribute at once.
            continue;
        }
        if (c == '>') {
            // "name=>": a value left out.
            attribute.valueRange = {i, i};
            pos_ = i + 1;
            return;
        }
        std::size_t valueBegin = i;
        while (i < size && !stopsAt(stops.unquotedValue, page_[i]))
            ++i;
        attribute.valueRange = {valueBegin, i};
        assignValue(attribute.value, page_.substr(valueBegin, i - valueBegin));
    }
    // The page ended inside the tag: a browser drops it.
    token.closed = false;
    pos_ = size;
}

// Text of script, style, textarea, title and their kin: up to the end tag that ends it, in any
// case; plaintext runs to the page's end.
void Tokenizer::readRawText(Token &token)
{
    token.kind = TokenKind::Text;
    token.textKind = mode_;
    std::size_t size = page_.size();
    if (mode_ == TextKind::PlainText) {
        pos_ = size;
        return;
    }
    // (A script read in pieces may stand at "</script" in its double-escaped state, where it
    // is script text.)
    const bool doubleEscaped = mode_ == TextKind::ScriptData && script_ == ScriptState::DoubleEscaped;
    if (!doubleEscaped && pos_ < size && page_[pos_] == '<' && isEndTagHere(pos_)) {
        mode_ = TextKind::Data;
        readTag(token, TokenKind::EndTag, pos_ + 2);
        return;
    }
    std::size_t end =
        mode_ == TextKind::ScriptData ? scriptDataEnd(pos_) : rawTextEnd(pos_);
    pos_ = end;
}

// Whether an appropriate end tag starts at `at`: "</", the element's name in any case, then a
// blank, '/' or '>'.
bool Tokenizer::isEndTagHere(std::size_t at) const
{
    std::size_t size = page_.size();
    if (at + 2 + endTag_.size() >= size || page_[at + 1] != '/')
        return false;
    if (!equalsIgnoringCase(page_.substr(at + 2, endTag_.size()), endTag_))
        return false;
    char after = page_[at + 2 + endTag_.size()];
    return isWhitespace(after) || after == '/' || after == '>';
}

std::size_t Tokenizer::rawTextEnd(std::size_t from) const
{
    const std::size_t limit = textLimit();
    std::size_t at = from;
    while (true) {
        at = findOrEnd(page_, at, '<');
        if (at >= limit || isEndTagHere(at))
            return at;
        ++at;
    }
}

// Script data by the script states: "<!--" enters the escaped state, where "<script" followed
// by a blank, '/' or '>' enters the double-escaped state, which "</script" leaves; "-->" leaves
// both. Only outside the double-escaped state does "</script" end the script.
std::size_t Tokenizer::scriptDataEnd(std::size_t from)
{
    std::size_t size = page_.size();
    const std::size_t limit = textLimit();
    std::size_t at = from;
    std::size_t close = 0; // the next "-->" at or after `at`, once looked for
    bool closeKnown = false;
    auto scriptWordAt = [&](std::size_t i) {
        if (!startsWithIgnoringCase(page_, i, "script") || i + 6 >= size)
            return false;
        char after = page_[i + 6];
        return isWhitespace(after) || after == '/' || after == '>';
    };
    while (true) {
        if (script_ == ScriptState::Plain) {
            at = findOrEnd(page_, at, '<');
            if (at >= limit || isEndTagHere(at))
                return at;
            if (page_.compare(at, 4, "<!--") == 0) {
                script_ = ScriptState::Escaped;
                // "<!--" then "-->" at once: the dashes may be shared ("<!-->").
                at += 2;
                continue;
            }
            ++at;
            continue;
        }
        // Escaped or double-escaped: look for '<' or the "-->" that leaves.
        std::size_t lt = findOrEnd(page_, at, '<');
        if (!closeKnown || (close != std::string_view::npos && close < at)) {
            close = page_.find("-->", at);
            closeKnown = true;
        }
        if (close != std::string_view::npos && close < lt) {
            script_ = ScriptState::Plain;
            at = close + 3;
            continue;
        }
        if (lt >= limit)
            // While more is to come a piece ends short of the view's end, where a "-->" may
            // begin that the view does not hold whole.
            return lt >= size ? std::max(limit, at) : lt;
        if (script_ == ScriptState::Escaped) {
            if (isEndTagHere(lt))
                return lt;
            if (scriptWordAt(lt + 1))
                script_ = ScriptState::DoubleEscaped;
        } else if (lt + 1 < size && page_[lt + 1] == '/' && scriptWordAt(lt + 2)) {
            script_ = ScriptState::Escaped;
        }
        at = lt + 1;
    }
}

// After an HTML start tag of script, style, textarea and their kin, what follows is their text.
void Tokenizer::readTextOf(const Token &tag)
{
    std::string_view name = tag.name;
    TextKind kind = TextKind::Data;
    if (name == "script")
        kind = TextKind::ScriptData;
    else if (name == "style" || name == "xmp" || name == "iframe" || name == "noembed" ||
             name == "noframes" || (name == "noscript" && options_.scripting))
        kind = TextKind::RawText;
    else if (name == "textarea" || name == "title")
        kind = TextKind::EscapableRawText;
    else if (name == "plaintext")
        kind = TextKind::PlainText;
    if (kind != TextKind::Data) {
        mode_ = kind;
        endTag_ = name;
        script_ = ScriptState::Plain;
    }
}

std::vector<Token> tokenize(std::string_view page, TokenizerOptions options)
{
    std::vector<Token> tokens;
    Tokenizer tokenizer(page, options);
    Token token;
    while (tokenizer.next(token))
        tokens.push_back(token);
    return tokens;
}

const Attribute *findAttribute(const Token &tag, std::string_view name)
{
    for (const Attribute &attribute : tag.attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

} // namespace suite::html
