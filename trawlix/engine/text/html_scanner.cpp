#include "trawlix/engine/text/html_scanner.h"

#include "suite/text/url_reading.h"
#include "trawlix/common/byte_text.h"
#include "trawlix/common/result_texts.h"
#include "trawlix/engine/text/resolve_reference.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace trawlix {

namespace {

const std::string noTitleYet = ">>>No Title Yet<<<";
const std::string refreshContentLabel = "<META HTTP_EQUIV=\"Refresh\" CONTENT";
const std::string refreshLabel = "<META HTTP_EQUIV=\"Refresh\"";

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The bytes that reading a link as a browser does may change: those of a character reference
// ("&"), blanks and controls, what a request encodes, and bytes above 127.
constexpr std::array<bool, 256> changedByReading = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = byte <= 0x20 || byte >= 0x7f;
    for (const char c : std::string_view("&\"<>`{}'"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// A text that reading as a browser does leaves as it is. Most links are such; they skip the
// copies that reading makes.
bool readsAsWritten(std::string_view text)
{
    for (const char c : text)
        if (changedByReading[static_cast<unsigned char>(c)])
            return false;
    return true;
}

bool readsAsWritten(const UrlParts &parts)
{
    return readsAsWritten(parts.service) && readsAsWritten(parts.host) &&
           readsAsWritten(parts.ip) && readsAsWritten(parts.port) &&
           readsAsWritten(parts.path) && readsAsWritten(parts.file);
}

bool hasHighByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether a byte below 0x20 is in text, eight bytes at a time.
bool hasByteBelowBlank(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // A byte below 0x20 wraps when 0x20 is taken from it, with its high bit clear before.
        if (((word - 0x20 * ones) & ~word & highs) != 0)
            return true;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20)
            return true;
    return false;
}

// An element's start tag: "<" and a letter (not a comment, doctype, end tag or "<>").
bool isStartTag(std::string_view tagText)
{
    if (tagText.size() < 2)
        return false;
    const char c = bytetext::toLower(tagText[1]);
    return c >= 'a' && c <= 'z';
}

} // namespace

HtmlScanner::HtmlScanner(ParseBuffer &buffer, ScanSink &sink, ScanClock *clock)
    : buffer_(buffer), sink_(sink), clock_(clock ? *clock : steadyClock_)
{
}

bool HtmlScanner::begin(const ScanPage &page)
{
    pageURL_ = page.URL;
    pageURLAsRead_ = readsAsWritten(pageURL_);
    pageParts_ = page.parts;
    base_ = page.parts;
    baseAsRead_ = readsAsWritten(base_);
    structure_ = StructureState{};
    entry_ = ScanSiteEntry{};
    entry_.PageURL = page.URL;
    entry_.PageTitle = noTitleYet;
    titleOpen_ = false;
    titleMoved_ = false;
    displayedOnce_ = false;
    // The tokenizer reads the page in place, in views that move on through the parse window.
    pageSize_ = static_cast<std::int64_t>(buffer_.BufferLength()) + buffer_.UnreadBytes();
    pageOffset_ = 0;
    if (!buffer_.ReadOnward(0, page_))
        return false;
    bytesLeft_ = pageSize_;
    charset_ = suite::charsetOfPage(page.contentType, page_);
    return true;
}

suite::html::Tokenizer HtmlScanner::pageTokens() const
{
    // noscript's content is markup, as in a browser that runs no scripts: its links are the
    // ones such a visitor follows.
    suite::html::Tokenizer tokenizer(page_, {false});
    tokenizer.continueIn(page_, 0, buffer_.UnreadBytes() == 0);
    return tokenizer;
}

bool HtmlScanner::nextToken(suite::html::Tokenizer &tokenizer, bool &failed)
{
    failed = false;
    while (!tokenizer.next(token_)) {
        if (!tokenizer.wantsMore())
            return false;
        std::size_t dropped = 0;
        if (!readOn(tokenizer.position(), dropped)) {
            failed = true;
            return false;
        }
        tokenizer.continueIn(page_, dropped, buffer_.UnreadBytes() == 0);
    }
    return true;
}

bool HtmlScanner::readOn(std::size_t keepFrom, std::size_t &dropped)
{
    dropped = keepFrom;
    if (titleOpen_ && !titleMoved_ && titleStart_ < dropped) {
        // An open title's text stays in view while it may still be the title; one longer than
        // the scan limit keeps only as much as its checks read.
        if (dropped - titleStart_ < TitleHeadSize) {
            dropped = titleStart_;
        } else {
            titleHead_.assign(page_.substr(titleStart_, TitleHeadSize));
            titleMoved_ = true;
        }
    }
    if (!buffer_.ReadOnward(dropped, page_))
        return false;
    pageOffset_ += static_cast<std::int64_t>(dropped);
    if (titleOpen_ && !titleMoved_)
        titleStart_ -= dropped;
    return true;
}

std::int64_t HtmlScanner::bytesLeftFrom(std::size_t at) const
{
    return pageSize_ - pageOffset_ - static_cast<std::int64_t>(at);
}

bool HtmlScanner::markupFollows(std::size_t from, bool &found)
{
    found = false;
    for (;;) {
        const std::size_t next = page_.find('<', from);
        if (next != std::string_view::npos) {
            bytesLeft_ = bytesLeftFrom(next);
            found = true;
            return true;
        }
        if (buffer_.UnreadBytes() == 0)
            return true;
        std::size_t dropped = 0;
        if (!readOn(page_.size(), dropped))
            return false;
        from = 0;
    }
}

ScanStatus HtmlScanner::readTag(std::string_view written, bool closed)
{
    // Most tags hold no character below a blank and are read as written, in place.
    if (written.size() <= ParseBuffer::ScanLimit + 1 && !hasByteBelowBlank(written)) {
        tag_ = written;
        plainTag_ = closed && isPlainTag(written);
        return closed ? ScanStatus::Found : ScanStatus::EndOfDocument;
    }
    plainTag_ = false;
    const ScanStatus status = foldTag(written, closed);
    tag_ = tagText_;
    return status;
}

ScanStatus HtmlScanner::foldTag(std::string_view written, bool closed)
{
    tagText_.clear();
    bool inRun = false;
    TagQuotes quotes;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        const bool lineBlank = c == '\t' || c == '\n' || c == '\r';
        quotes.take(c);
        if (lineBlank && !quotes.inside()) {
            if (!inRun)
                tagText_ += ' ';
            inRun = true;
            continue;
        }
        if (!lineBlank && bytetext::isBelowBlank(c) && i <= ParseBuffer::ScanLimit) {
            if (tagText_.size() > ParseBuffer::ScanCutLength)
                tagText_.resize(ParseBuffer::ScanCutLength);
            return ScanStatus::ControlCharacter;
        }
        tagText_ += c;
        inRun = false;
        if (i + 1 > ParseBuffer::ScanLimit + 1) {
            tagText_.resize(std::min(tagText_.size(), ParseBuffer::ScanCutLength));
            return ScanStatus::TooLong;
        }
    }
    return closed ? ScanStatus::Found : ScanStatus::EndOfDocument;
}

bool HtmlScanner::isPlainTag(std::string_view written) const
{
    // The tag in hand must be the token itself, a start tag written as
    // <name attr="value" attr="value"...>: one blank before each attribute, "=" and the quote
    // right after its name, nothing but blanks and "/" after the last value.
    const Token &token = token_;
    if (token.kind != suite::html::TokenKind::StartTag || token.range.begin > page_.size()
        || written.data() != page_.data() + token.range.begin
        || written.size() != token.range.size())
        return false;
    const auto alphanumeric = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    for (std::size_t i = token.content.begin; i < token.content.end; ++i)
        if (!alphanumeric(page_[i]))
            return false;
    std::size_t at = token.content.end;
    for (const suite::html::Attribute &attribute : token.attributes) {
        if (attribute.quote != '"' || attribute.nameRange.begin != at + 1 || page_[at] != ' '
            || attribute.valueRange.begin != attribute.nameRange.end + 2
            || attribute.valueRange.end + 1 >= token.range.end)
            return false;
        for (std::size_t i = attribute.nameRange.begin; i < attribute.nameRange.end; ++i)
            if (!ContinuesAttributeName(page_[i]))
                return false;
        at = attribute.valueRange.end + 1;
    }
    return true;
}

void HtmlScanner::updateDisplay(bool force, bool withCounts)
{
    const std::int64_t now = clock_.nowMilliseconds();
    if (!force && displayedOnce_ && now - lastDisplayMs_ < DisplayIntervalMs)
        return;
    displayedOnce_ = true;
    lastDisplayMs_ = now;
    sink_.showBytesLeft(bytesLeft_);
    if (withCounts)
        sink_.showCounts();
}

bool HtmlScanner::ParseHTMLDocument(const ScanPage &page)
{
    // Every way out shows the display as an unthrottled scan would have left it.
    auto finish = [this](bool result) {
        updateDisplay(true, true);
        return result;
    };
    if (!begin(page))
        return finish(false);
    suite::html::Tokenizer tokenizer = pageTokens();
    bool failed = false;
    while (nextToken(tokenizer, failed)) {
        const Token &token = token_;
        bytesLeft_ = bytesLeftFrom(token.range.begin);
        bool stored = true;
        if (titleOpen_) {
            // The title's text runs to its end tag, which it takes with it. (Only a title inside
            // svg or math, whose text is markup, can end at another tag.)
            if (token.kind == suite::html::TokenKind::Text)
                continue;
            if (!endTitle(token.range.begin, true))
                return finish(false);
            if (token.kind == suite::html::TokenKind::EndTag && token.name == "title") {
                updateDisplay(false, true);
                continue;
            }
        }
        if (token.kind == suite::html::TokenKind::Text) {
            if (token.textKind != suite::html::TextKind::Data)
                continue;
            stored = scanText(token);
        } else {
            stored = scanMarkup(token);
        }
        if (!stored)
            return finish(false);
        if (structure_.htmlEnd == 1) {
            // Nothing after "</html>" is read; markup there is reported once.
            bool markup = false;
            if (!markupFollows(tokenizer.position(), markup))
                return finish(false);
            if (markup)
                return finish(
                    AddDocumentWarning("Data appears after the </html> tag - data ignored!!"));
            break;
        }
        updateDisplay(false, true);
    }
    if (failed)
        return finish(false);
    bytesLeft_ = 0;
    if (titleOpen_ && !endTitle(page_.size(), false))
        return finish(false);
    return finish(CheckDocumentStructure(structure_, EndOfDocument, *this));
}

bool HtmlScanner::scanText(const Token &token)
{
    const std::string_view text = token.range.in(page_);
    for (std::size_t at = text.find("<>"); at != std::string_view::npos;
         at = text.find("<>", at + 2)) {
        tagText_ = "<>";
        if (!CheckDocumentStructure(structure_, TagTooShort, *this)
            || !doTagAction(TagTooShort, tagText_))
            return false;
    }
    return true;
}

bool HtmlScanner::storeTagProblem(ScanStatus status)
{
    switch (status) {
    case ScanStatus::TooLong:
        return AddReferenceProblem(false, "???", tag_, 3002, ResultTexts::TagTooLong);
    case ScanStatus::ControlCharacter:
        return AddReferenceProblem(false, "???", tag_, 3003, ResultTexts::Garbage);
    case ScanStatus::EndOfDocument:
    case ScanStatus::Found:
        break;
    }
    return AddReferenceProblem(false, "???", tag_, 3002, ResultTexts::TagNotEnded);
}

bool HtmlScanner::scanMarkup(const Token &token)
{
    const std::string_view written = token.range.in(page_);
    if (token.kind == suite::html::TokenKind::Comment && written.substr(0, 4) == "<!--")
        return doComment(token);
    if (const ScanStatus status = readTag(written, token.closed); status != ScanStatus::Found)
        return storeTagProblem(status);
    const TagCode code = ClassifyTag(tag_);
    return CheckDocumentStructure(structure_, code, *this) && doTagAction(code, tag_);
}

bool HtmlScanner::CollectNameAnchors(const ScanPage &page)
{
    auto finish = [this](bool result) {
        updateDisplay(true, false);
        return result;
    };
    if (!begin(page))
        return finish(false);
    suite::html::Tokenizer tokenizer = pageTokens();
    bool failed = false;
    while (nextToken(tokenizer, failed)) {
        const Token &token = token_;
        if (token.kind != suite::html::TokenKind::StartTag)
            continue;
        bytesLeft_ = bytesLeftFrom(token.range.begin);
        // Whatever ends the tag, its text is used as it stands.
        readTag(token.range.in(page_), token.closed);
        const TagCode code = ClassifyTag(tag_);
        value_.clear();
        if (code == TagAnchor || code == TagMap) {
            const int problem = readAttribute("name", tag_, value_, message_);
            if ((problem == AttributeCode::Ok || problem == AttributeCode::Unquoted)
                && !value_.empty() && !storeNameAnchor(value_, false))
                return finish(false);
        }
        const std::string nameTaken = value_;
        if (!takeIdAnchor(tag_, nameTaken, false))
            return finish(false);
        updateDisplay(false, false);
    }
    if (failed)
        return finish(false);
    bytesLeft_ = 0;
    return finish(true);
}

bool HtmlScanner::doTagAction(TagCode code, std::string_view tagText)
{
    bool ok = true;
    switch (code) {
    case TagBodyAttr:
        ok = takeReference("background", "<BODY BACKGROUND", tagText);
        break;
    case TagAnchor:
        return doAnchor(tagText);
    case TagImage:
        ok = takeReference("src", "<IMG SRC", tagText)
             && takeReference("lowsrc", "<IMG LOWSRC", tagText)
             && takeReference("usemap", "<IMG USEMAP", tagText);
        break;
    case TagMap: {
        const int problem = readAttribute("name", tagText, value_, message_);
        if (!storeAttributeProblem(problem, "<MAP NAME", tagText))
            return false;
        const std::string name = value_;
        if (!name.empty() && !storeNameAnchor(name, true))
            return false;
        return takeIdAnchor(tagText, name, true);
    }
    case TagArea:
        ok = takeReference("href", "<AREA HREF", tagText);
        break;
    case TagComment:
        return true; // read whole by doComment
    case TagBase:
        ok = doBase(tagText);
        break;
    case TagLink:
        ok = takeReference("href", "<LINK HREF", tagText);
        break;
    case TagFrameAttr:
        ok = takeReference("src", "<FRAME SRC", tagText);
        break;
    case TagIframeAttr:
        ok = takeReference("src", "<IFRAME SRC", tagText);
        break;
    case TagEmbed:
        ok = takeReference("src", "<EMBED SRC", tagText);
        break;
    case TagTitle:
        // The title's text follows, up to its end tag.
        titleOpen_ = true;
        titleStart_ = token_.range.end;
        return true;
    case TagMeta:
        ok = doMeta(tagText);
        break;
    case TagObject:
        ok = doObject(tagText);
        break;
    case TagTooShort:
        return AddDocumentWarning("Bad tag encountered - check '" + std::string(tagText) + "'");
    default:
        break;
    }
    return ok && takeIdAnchor(tagText, std::string(), true);
}

int HtmlScanner::readAttribute(std::string_view name, std::string_view tagText,
                               std::string &value, std::string &message) const
{
    // Most tags lack most attributes the table asks for: the tokenizer's list says so at once.
    const suite::html::Attribute *attribute = suite::html::findAttribute(token_, name);
    if (attribute == nullptr) {
        value.clear();
        message.clear();
        return AttributeCode::Ok;
    }
    // In a plain tag the text finds this attribute where the tokenizer did, and its value is
    // the quoted text there.
    if (plainTag_)
        return QuotedAttributeValue(name, attribute->valueRange.in(page_), value, message);
    return GetAttributeValue(name, tagText, value, message);
}

bool HtmlScanner::storeAttributeProblem(int code, const std::string &label, std::string_view tag)
{
    if (code == AttributeCode::Ok)
        return true;
    return AddReferenceProblem(code != AttributeCode::Unquoted, label, tag, code, message_);
}

namespace {

// An href with nothing in it ("", blanks, or "=" and no value) names the page itself, as in a
// browser.
bool namesThePage(std::string_view attribute, int code)
{
    return code == AttributeCode::Empty && attribute == "href";
}

} // namespace

bool HtmlScanner::takeReference(const char *attribute, const std::string &label,
                                std::string_view tag)
{
    const int code = readAttribute(attribute, tag, value_, message_);
    if (namesThePage(attribute, code))
        return AddPageReference(label, value_);
    if (!storeAttributeProblem(code, label, tag))
        return false;
    return value_.empty() || AddPageReference(label, value_);
}

bool HtmlScanner::doAnchor(std::string_view tagText)
{
    static const std::string hrefLabel = "<A HREF";
    int code = readAttribute("href", tagText, value_, message_);
    const bool hrefFound = AttributeFound(code, value_);
    if (namesThePage("href", code)) {
        if (!AddPageReference(hrefLabel, value_))
            return false;
    } else if (!storeAttributeProblem(code, hrefLabel, tagText)) {
        return false;
    } else if (value_ == "#") {
        // A browser follows it to the top of the page: a placeholder worth a warning, not a
        // broken link.
        if (!AddReferenceProblem(false, hrefLabel, tagText, 3009, ResultTexts::OnlyHash))
            return false;
    } else if (!value_.empty() && !AddPageReference(hrefLabel, value_)) {
        return false;
    }

    code = readAttribute("name", tagText, value_, message_);
    const bool nameFound = AttributeFound(code, value_);
    if (!storeAttributeProblem(code, "<A NAME", tagText))
        return false;
    const std::string name = value_;
    if (!name.empty() && !storeNameAnchor(name, true))
        return false;

    // An anchor that is only an id target is a target all the same.
    std::string id;
    const int idCode = readAttribute("id", tagText, id, message_);
    if (!hrefFound && !nameFound && !AttributeFound(idCode, id)
        && !AddReferenceProblem(false, "<A", tagText, 3011, ResultTexts::AnchorWithoutTarget))
        return false;
    return takeIdAnchor(tagText, name, true);
}

bool HtmlScanner::doBase(std::string_view tagText)
{
    static const std::string label = "<BASE HREF";
    const int code = readAttribute("href", tagText, value_, message_);
    // An empty base names the page itself: nothing changes.
    if (namesThePage("href", code))
        return true;
    if (!storeAttributeProblem(code, label, tagText))
        return false;
    if (value_.empty())
        return true;
    // The base is the URL a browser reads in the attribute, a relative one resolved against the
    // page's own URL; the reference keeps it as written.
    std::string href;
    ResolveReference(readAsBrowser(value_), href, pageParts_);
    href = suite::percentEncodeForRequest(href);
    // A base the engine can fetch from: http or https (a page fetched over https resolves a
    // relative base to an https URL).
    if (!bytetext::startsWithIgnoringCase(href, "http://")
        && !bytetext::startsWithIgnoringCase(href, "https://"))
        return AddReferenceProblem(true, label, tagText, 3012, ResultTexts::IncompleteBase);
    UrlParts parts;
    std::string parseMessage;
    if (ParseURL(href, parts, parseMessage, doCgi_) != UrlCode::Ok)
        return AddReferenceProblem(true, label, tagText, 3012,
                                   std::string(ResultTexts::BadBase) + parseMessage);
    if (!AddPageReference(label, value_))
        return false;
    base_.service = parts.service;
    base_.host = parts.host;
    base_.ip = parts.ip;
    base_.port = parts.port;
    base_.path = parts.path;
    baseAsRead_ = readsAsWritten(base_);
    return true;
}

bool HtmlScanner::doComment(const Token &token)
{
    // The comment's opening, up to its first ">", is read as a tag; the rest to the end of the
    // comment is passed over.
    const std::string_view written = token.range.in(page_);
    const std::size_t firstClose = written.find('>');
    const bool headClosed = firstClose != std::string_view::npos;
    const std::string_view head = headClosed ? written.substr(0, firstClose + 1) : written;
    if (const ScanStatus status = readTag(head, headClosed); status != ScanStatus::Found)
        return storeTagProblem(status);
    const TagCode code = ClassifyTag(tag_);
    if (!CheckDocumentStructure(structure_, code, *this))
        return false;
    if (code != TagComment)
        return doTagAction(code, tag_);
    if (endsWith(tag_, "-->"))
        return true;
    const std::string_view rest = written.substr(firstClose + 1);
    const std::size_t limit = std::min(rest.size(), ParseBuffer::ScanLimit + 1);
    for (std::size_t i = 0; i < limit; ++i) {
        const char c = rest[i];
        if (bytetext::isBelowBlank(c) && c != '\t' && c != '\n' && c != '\r')
            return AddDocumentWarning("Garbage characters found in a comment (<!--) sequence");
    }
    if (rest.size() > ParseBuffer::ScanLimit + 1)
        return AddDocumentWarning(
            "Found <!-- but scanned over 2500 characters without finding the --> tag!");
    if (!token.closed)
        return AddDocumentWarning("Document has incomplete comment sequence - missing the --> tag!");
    return true;
}

bool HtmlScanner::endTitle(std::size_t end, bool endTagFound)
{
    titleOpen_ = false;
    const std::string_view text = titleText(end);
    // The title is read with its end tag, "</title>", within the scan limit.
    constexpr std::size_t endTagSize = 8;
    const std::size_t limit = std::min(text.size(), ParseBuffer::ScanLimit + 1);
    for (std::size_t i = 0; i < limit; ++i) {
        const char c = text[i];
        if (bytetext::isBelowBlank(c) && c != '\t' && c != '\n' && c != '\r')
            return AddDocumentWarning("Garbage charactes found in <title>");
    }
    if (text.size() + (endTagFound ? endTagSize : 0) > ParseBuffer::ScanLimit + 1)
        return AddDocumentWarning(
            "Found <title> but scanned over 2500 characters without finding the </title> tag!");
    if (!endTagFound)
        return AddDocumentWarning("Document has <title> tag but is missing the </title> tag!");
    // As a browser shows it: the page's charset decoded to UTF-8 and the character references
    // decoded as in text ("&#8212;" is a dash); then each run of CR, LF and TAB one blank,
    // nothing trimmed.
    const std::string decoded = suite::decodeTextCharacterReferences(decodePage(text));
    std::string title;
    title.reserve(decoded.size());
    bool inRun = false;
    for (const char c : decoded) {
        if (c == '\t' || c == '\n' || c == '\r') {
            if (!inRun)
                title += ' ';
            inRun = true;
        } else {
            title += c;
            inRun = false;
        }
    }
    entry_.PageTitle = std::move(title);
    sink_.titleFound(entry_.PageTitle);
    return true;
}

std::string_view HtmlScanner::titleText(std::size_t end)
{
    if (!std::exchange(titleMoved_, false))
        return page_.substr(titleStart_, end - titleStart_);
    return titleHead_;
}

bool HtmlScanner::doMeta(std::string_view tagText)
{
    // Only the refresh target is a reference: neither the http-equiv value nor the content.
    int code = readAttribute("http-equiv", tagText, value_, message_);
    if (!storeAttributeProblem(code, "<META HTTP_EQUIV", tagText))
        return false;
    if (!bytetext::equalsIgnoringCase(value_, "refresh"))
        return true;
    code = readAttribute("content", tagText, value_, message_);
    if (!storeAttributeProblem(code, refreshContentLabel, tagText))
        return false;
    std::string target;
    if (value_.empty() || !GetRefreshTarget(value_, target) || target.empty())
        return true;
    return AddPageReference(refreshLabel, target);
}

bool HtmlScanner::doObject(std::string_view tagText)
{
    static const std::string label = "<OBJECT CODEBASE";
    const int code = readAttribute("codebase", tagText, value_, message_);
    if (!storeAttributeProblem(code, label, tagText))
        return false;
    if (value_.empty())
        return true;
    const std::string codebase = value_.substr(0, value_.find('#'));
    return AddPageReference(label, codebase);
}

bool HtmlScanner::takeIdAnchor(std::string_view tagText, const std::string &nameTaken,
                               bool fullScan)
{
    if (!isStartTag(tagText))
        return true;
    std::string id;
    const int code = readAttribute("id", tagText, id, message_);
    if ((code != AttributeCode::Ok && code != AttributeCode::Unquoted) || id.empty()
        || id == nameTaken)
        return true;
    return storeNameAnchor(id, fullScan);
}

bool HtmlScanner::storeNameAnchor(const std::string &written, bool warnWhenTooLong)
{
    // The anchor is named by the attribute's value as a browser reads it and stored under its
    // URL as a reference to it reads: "#caf&eacute;", "#café" and "#caf%C3%A9" all find the
    // anchor written name="caf&eacute;".
    const bool asWritten = readsAsWritten(written);
    std::string decoded;
    if (!asWritten)
        decoded = suite::decodeCharacterReferences(decodePage(written));
    const std::string &name = asWritten ? written : decoded;
    std::string anchorURL;
    anchorURL.reserve(pageURL_.size() + 1 + name.size());
    anchorURL.append(pageURL_).append(1, '#').append(name);
    if (!asWritten || !pageURLAsRead_)
        anchorURL = suite::percentEncodeForRequest(anchorURL);
    if (anchorURL.size() > MaxURLLength) {
        if (!warnWhenTooLong)
            return true;
        return AddDocumentWarning("Reference too long to test: " + anchorURL.substr(0, 50));
    }
    return sink_.storeNameAnchor(anchorURL, name);
}

std::string HtmlScanner::decodePage(std::string_view written) const
{
    if (charset_ != suite::PageCharset::Windows1252 || !hasHighByte(written))
        return std::string(written);
    return suite::windows1252ToUtf8(written);
}

std::string HtmlScanner::readAsBrowser(std::string_view written) const
{
    // The path and the name anchor are read in the page's charset and go out in UTF-8; a
    // browser sends the query in the page's own bytes.
    return suite::readPageUrl(written, charset_);
}

bool HtmlScanner::AddPageReference(const std::string &label, std::string_view reference)
{
    // The URL to test is the one a browser requests: the attribute's character references
    // decoded and its blanks dropped, resolved, and what a request may not carry raw
    // percent-encoded. Spellings that differ only so are one URL; the page's own spelling stays
    // as the reference.
    if (readsAsWritten(reference)) {
        ResolveReference(reference, fullURL_, base_);
        if (!baseAsRead_)
            fullURL_ = suite::percentEncodeForRequest(fullURL_);
    } else {
        read_ = readAsBrowser(reference);
        ResolveReference(read_, fullURL_, base_);
        fullURL_ = suite::percentEncodeForRequest(fullURL_);
    }
    if (fullURL_.size() > MaxURLLength)
        return AddDocumentWarning("Reference too long to test: " + fullURL_.substr(0, 50));
    entry_.RecNumber = 0;
    entry_.ReferenceType = label;
    entry_.ReferenceURL.assign(reference);
    entry_.FullRefURL = fullURL_;
    return sink_.newSiteEntry(entry_);
}

bool HtmlScanner::AddReferenceProblem(bool broken, const std::string &label,
                                      std::string_view tagText, int code,
                                      std::string_view message)
{
    PageProblem problem;
    problem.PageURL = entry_.PageURL;
    problem.PageTitle = entry_.PageTitle;
    problem.ReferenceType = label;
    problem.ReferenceText.assign(tagText);
    problem.ResultCode = std::to_string(code);
    problem.ResultType = broken ? 4 : 6;
    problem.Message.assign(message);
    if (!sink_.insertPageProblem(problem))
        return false;
    sink_.countPageMessage(broken);
    return true;
}

bool HtmlScanner::AddDocumentWarning(const std::string &message)
{
    return AddReferenceProblem(false, std::string(), std::string_view(), 3004, message);
}

} // namespace trawlix
