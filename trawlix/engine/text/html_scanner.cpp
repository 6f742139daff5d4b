#include "trawlix/engine/text/html_scanner.h"

#include "suite/text/url_reading.h"
#include "trawlix/common/byte_text.h"
#include "trawlix/common/result_texts.h"
#include "trawlix/engine/text/resolve_reference.h"

#include <algorithm>
#include <array>
#include <cstring>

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

void HtmlScanner::begin(const ScanPage &page)
{
    pageURL_ = page.URL;
    pageURLAsRead_ = readsAsWritten(pageURL_);
    base_ = page.parts;
    baseAsRead_ = readsAsWritten(base_);
    structure_ = StructureState{};
    entry_ = ScanSiteEntry{};
    entry_.PageURL = page.URL;
    entry_.PageTitle = noTitleYet;
    bytesLeft_ = 0;
    displayedOnce_ = false;
}

// The window usually holds the next "<" and the whole tag: those are found in place, and the
// parse window's own search (which tops the window up first) runs only when they are not.
bool HtmlScanner::skipToTag(std::size_t &position)
{
    const std::string_view window = buffer_.BufferText();
    if (const void *found = std::memchr(window.data(), '<', window.size())) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(found)
                                                        - window.data());
        buffer_.consume(at);
        position = at + 1;
        return true;
    }
    return buffer_.SkipToText("<", position);
}

// A tag whose ">" lies within the scan limit with no character below a blank before it is
// collected as it stands; any other (folded blanks, control characters, the window's end)
// goes through the parse window's ReadUpToText. Line breaks and tabs inside a quoted value stay
// in it, as a browser keeps them: a URL value drops them when it is read.
bool HtmlScanner::readTag(ScanStatus &status)
{
    const std::string_view window = buffer_.BufferText();
    const std::size_t limit = std::min(window.size(), ParseBuffer::ScanLimit + 1);
    for (std::size_t i = 0; i < limit; ++i) {
        const char c = window[i];
        if (c == '>') {
            tagText_.assign(window.data(), i + 1);
            buffer_.consume(i + 1);
            status = ScanStatus::Found;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            break;
    }
    return buffer_.ReadUpToText(">", status, tagText_, BlankFolding::OutsideQuotedValues);
}

void HtmlScanner::noteBytesLeft()
{
    bytesLeft_ = buffer_.UnreadBytes() + static_cast<std::int64_t>(buffer_.BufferLength());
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
    begin(page);
    // Every way out shows the display as an unthrottled scan would have left it.
    auto finish = [this](bool result) {
        updateDisplay(true, true);
        return result;
    };
    for (;;) {
        std::size_t position = 0;
        if (!skipToTag(position))
            return finish(false);
        noteBytesLeft();
        if (position == 0)
            return finish(CheckDocumentStructure(structure_, EndOfDocument, *this));
        if (structure_.htmlEnd == 1)
            return finish(AddDocumentWarning("Data appears after the </html> tag - data ignored!!"));

        ScanStatus status = ScanStatus::Found;
        if (!readTag(status))
            return finish(false);
        bool stored = true;
        switch (status) {
        case ScanStatus::EndOfDocument:
            stored = AddReferenceProblem(false, "???", tagText_, 3002, ResultTexts::TagNotEnded);
            break;
        case ScanStatus::TooLong:
            stored = AddReferenceProblem(false, "???", tagText_, 3002, ResultTexts::TagTooLong);
            break;
        case ScanStatus::ControlCharacter:
            stored = AddReferenceProblem(false, "???", tagText_, 3003, ResultTexts::Garbage);
            break;
        case ScanStatus::Found: {
            const TagCode code = ClassifyTag(tagText_);
            stored = CheckDocumentStructure(structure_, code, *this) && doTagAction(code, tagText_);
            break;
        }
        }
        if (!stored)
            return finish(false);
        updateDisplay(false, true);
    }
}

bool HtmlScanner::CollectNameAnchors(const ScanPage &page)
{
    begin(page);
    auto finish = [this](bool result) {
        updateDisplay(true, false);
        return result;
    };
    for (;;) {
        std::size_t position = 0;
        if (!skipToTag(position))
            return finish(false);
        noteBytesLeft();
        if (position == 0)
            return finish(true);
        ScanStatus status = ScanStatus::Found;
        if (!readTag(status))
            return finish(false);
        // Whatever ended the tag, its text is used as it stands.
        const TagCode code = ClassifyTag(tagText_);
        value_.clear();
        if (code == TagAnchor || code == TagMap) {
            const int problem = GetAttributeValue("name", tagText_, value_, message_);
            if ((problem == AttributeCode::Ok || problem == AttributeCode::Unquoted)
                && !value_.empty() && !storeNameAnchor(value_, false))
                return finish(false);
        }
        const std::string nameTaken = value_;
        if (!takeIdAnchor(tagText_, nameTaken, false))
            return finish(false);
        updateDisplay(false, false);
    }
}

bool HtmlScanner::doTagAction(TagCode code, const std::string &tagText)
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
        const int problem = GetAttributeValue("name", tagText, value_, message_);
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
        return doComment(tagText);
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
        return doTitle();
    case TagMeta:
        ok = doMeta(tagText);
        break;
    case TagObject:
        ok = doObject(tagText);
        break;
    case TagTooShort:
        return AddDocumentWarning("Bad tag encountered - check '" + tagText + "'");
    default:
        break;
    }
    return ok && takeIdAnchor(tagText, std::string(), true);
}

bool HtmlScanner::storeAttributeProblem(int code, const std::string &label, const std::string &tag)
{
    if (code == AttributeCode::Ok)
        return true;
    return AddReferenceProblem(code != AttributeCode::Unquoted, label, tag, code, message_);
}

bool HtmlScanner::takeReference(const char *attribute, const std::string &label,
                                const std::string &tag)
{
    const int code = GetAttributeValue(attribute, tag, value_, message_);
    if (!storeAttributeProblem(code, label, tag))
        return false;
    return value_.empty() || AddPageReference(label, value_);
}

bool HtmlScanner::doAnchor(const std::string &tagText)
{
    static const std::string hrefLabel = "<A HREF";
    int code = GetAttributeValue("href", tagText, value_, message_);
    const bool hrefFound = AttributeFound(code, value_);
    if (!storeAttributeProblem(code, hrefLabel, tagText))
        return false;
    if (value_ == "#") {
        if (!AddReferenceProblem(true, hrefLabel, tagText, 3009, ResultTexts::OnlyHash))
            return false;
    } else if (!value_.empty() && !AddPageReference(hrefLabel, value_)) {
        return false;
    }

    code = GetAttributeValue("name", tagText, value_, message_);
    const bool nameFound = AttributeFound(code, value_);
    if (!storeAttributeProblem(code, "<A NAME", tagText))
        return false;
    const std::string name = value_;
    if (!name.empty() && !storeNameAnchor(name, true))
        return false;

    // An anchor that is only an id target is a target all the same.
    std::string id;
    const int idCode = GetAttributeValue("id", tagText, id, message_);
    if (!hrefFound && !nameFound && !AttributeFound(idCode, id)
        && !AddReferenceProblem(false, "<A", tagText, 3011, ResultTexts::AnchorWithoutTarget))
        return false;
    return takeIdAnchor(tagText, name, true);
}

bool HtmlScanner::doBase(const std::string &tagText)
{
    static const std::string label = "<BASE HREF";
    const int code = GetAttributeValue("href", tagText, value_, message_);
    if (!storeAttributeProblem(code, label, tagText))
        return false;
    if (value_.empty())
        return true;
    // The base is the URL a browser reads in the attribute; the reference keeps it as written.
    const std::string href = suite::urlAsBrowserReads(value_);
    bool isHttp = href.size() >= 7;
    for (std::size_t i = 0; isHttp && i < 7; ++i)
        isHttp = bytetext::toLower(href[i]) == "http://"[i];
    if (!isHttp)
        return AddReferenceProblem(true, label, tagText, 3012, ResultTexts::IncompleteBase);
    UrlParts parts;
    std::string parseMessage;
    if (ParseURL(href, parts, parseMessage, doCgi_) != UrlCode::Ok)
        return AddReferenceProblem(true, label, tagText, 3012,
                                   std::string(ResultTexts::BadBase) + parseMessage);
    if (!AddPageReference(label, value_))
        return false;
    base_.host = parts.host;
    base_.ip = parts.ip;
    base_.port = parts.port;
    base_.path = parts.path;
    baseAsRead_ = readsAsWritten(base_);
    return true;
}

bool HtmlScanner::doComment(const std::string &tagText)
{
    if (endsWith(tagText, "-->"))
        return true;
    ScanStatus status = ScanStatus::Found;
    if (!buffer_.ReadUpToText("-->", status, message_))
        return false;
    switch (status) {
    case ScanStatus::Found:
        return true;
    case ScanStatus::EndOfDocument:
        return AddDocumentWarning("Document has incomplete comment sequence - missing the --> tag!");
    case ScanStatus::TooLong:
        return AddDocumentWarning(
            "Found <!-- but scanned over 2500 characters without finding the --> tag!");
    case ScanStatus::ControlCharacter:
        return AddDocumentWarning("Garbage characters found in a comment (<!--) sequence");
    }
    return true;
}

bool HtmlScanner::doTitle()
{
    ScanStatus status = ScanStatus::Found;
    if (!buffer_.ReadUpToText("</title>", status, value_))
        return false;
    switch (status) {
    case ScanStatus::Found:
        entry_.PageTitle.assign(value_, 0, value_.size() - 8);
        sink_.titleFound(entry_.PageTitle);
        return true;
    case ScanStatus::EndOfDocument:
        return AddDocumentWarning("Document has <title> tag but is missing the </title> tag!");
    case ScanStatus::TooLong:
        return AddDocumentWarning(
            "Found <title> but scanned over 2500 characters without finding the </title> tag!");
    case ScanStatus::ControlCharacter:
        return AddDocumentWarning("Garbage charactes found in <title>");
    }
    return true;
}

bool HtmlScanner::doMeta(const std::string &tagText)
{
    // Only the refresh target is a reference: neither the http-equiv value nor the content.
    int code = GetAttributeValue("http-equiv", tagText, value_, message_);
    if (!storeAttributeProblem(code, "<META HTTP_EQUIV", tagText))
        return false;
    if (!bytetext::equalsIgnoringCase(value_, "refresh"))
        return true;
    code = GetAttributeValue("content", tagText, value_, message_);
    if (!storeAttributeProblem(code, refreshContentLabel, tagText))
        return false;
    std::string target;
    if (value_.empty() || !GetRefreshTarget(value_, target) || target.empty())
        return true;
    return AddPageReference(refreshLabel, target);
}

bool HtmlScanner::doObject(const std::string &tagText)
{
    static const std::string label = "<OBJECT CODEBASE";
    const int code = GetAttributeValue("codebase", tagText, value_, message_);
    if (!storeAttributeProblem(code, label, tagText))
        return false;
    if (value_.empty())
        return true;
    const std::string codebase = value_.substr(0, value_.find('#'));
    return AddPageReference(label, codebase);
}

bool HtmlScanner::takeIdAnchor(const std::string &tagText, const std::string &nameTaken,
                               bool fullScan)
{
    if (!isStartTag(tagText))
        return true;
    std::string id;
    const int code = GetAttributeValue("id", tagText, id, message_);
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
        decoded = suite::decodeCharacterReferences(written);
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
        read_ = suite::stripUrlBlanks(suite::decodeCharacterReferences(reference));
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
