#include "quorrel/core/repair_text.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorrel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Whether "url(" (any case), perhaps with blanks after it, stands right before offset.
bool afterCssUrl(const std::string &page, std::size_t offset)
{
    std::size_t k = offset;
    while (k > 0 && isBlank(page[k - 1]))
        --k;
    if (k < 4)
        return false;
    static const char url[] = "url(";
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(page[k - 4 + i])) != url[i])
            return false;
    return true;
}

// The character that opens the value the link stands in: the one before it, blanks passed over
// (0 at the start of the page).
char openerOf(const std::string &page, std::size_t offset)
{
    std::size_t k = offset;
    while (k > 0 && isBlank(page[k - 1]))
        --k;
    return k > 0 ? page[k - 1] : '\0';
}

} // namespace

std::size_t urlLength(const std::string &page, const ExtractedLink &link)
{
    const std::size_t end = std::min(page.size(), link.offset + link.length);
    const char opener = openerOf(page, link.offset);
    // Extraction ends a link at the end of the value it stands in, so after an opening quote, or
    // at the start of an unquoted value, it took the value whole.
    if (opener == '"' || opener == '\'' || opener == '=')
        return end - link.offset;
    const bool cssUrl = afterCssUrl(page, link.offset);
    for (std::size_t k = link.offset; k < end; ++k) {
        const char c = page[k];
        if (isBlank(c) || c == '"' || c == '\'' || c == '<' || c == '>' || (cssUrl && c == ')'))
            return k - link.offset;
    }
    return end - link.offset;
}

std::string linkToFile(const std::string &fileName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(fileName.size());
    for (const char c : fileName) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || std::strchr("\"#%&'()<>?\\`:", c)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

using Kind = HtmlSpan::Kind;

// Whether a comment that begins right before at would end at once ("<!-->", "<!--->").
bool endsAComment(const std::string &text, std::size_t at, std::size_t end)
{
    return at < end && (text[at] == '>' || (text[at] == '-' && at + 1 < end && text[at + 1] == '>'));
}

// The ends of every "-->" and "--!>" inside text [begin, end).
std::vector<std::size_t> commentEnds(const std::string &text, std::size_t begin, std::size_t end)
{
    std::vector<std::size_t> ends;
    for (std::size_t k = begin; k + 2 < end; ++k) {
        if (text[k] != '-' || text[k + 1] != '-')
            continue;
        if (text[k + 2] == '>')
            ends.push_back(k + 3);
        else if (text[k + 2] == '!' && k + 3 < end && text[k + 3] == '>')
            ends.push_back(k + 4);
    }
    return ends;
}

// "<!--", with a blank after it where the text at at would end the comment at once.
std::string opening(const std::string &text, std::size_t at, std::size_t end)
{
    return endsAComment(text, at, end) ? "<!-- " : "<!--";
}

bool isBlankText(const std::string &text, std::size_t begin, std::size_t end)
{
    for (std::size_t k = begin; k < end; ++k)
        if (text[k] != ' ' && text[k] != '\t')
            return false;
    return true;
}

} // namespace

std::string asComment(const std::string &text)
{
    std::string out = opening(text, 0, text.size());
    std::size_t at = 0;
    for (const std::size_t end : commentEnds(text, 0, text.size())) {
        out.append(text, at, end - at);
        at = end;
        if (at < text.size())
            out += opening(text, at, text.size());
    }
    if (at < text.size() || text.empty()) {
        out.append(text, at, std::string::npos);
        out += "-->";
    }
    return out;
}

RepairText::RepairText(std::string page) : page_(std::move(page))
{
    const std::size_t size = page_.size();
    for (std::size_t begin = 0; begin < size;) {
        std::size_t body = begin;
        while (body < size && page_[body] != '\r' && page_[body] != '\n')
            ++body;
        std::size_t end = body;
        if (end < size)
            end += page_[end] == '\r' && end + 1 < size && page_[end + 1] == '\n' ? 2 : 1;
        lines_.push_back({begin, body, end});
        begin = end;
    }
    spans_ = htmlSpans(page_);
    if (page_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bom_ = 3;
}

const RepairText::Line &RepairText::lineAt(std::size_t offset) const
{
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                        [](std::size_t o, const Line &line) { return o < line.begin; });
    return *std::prev(after);
}

bool RepairText::isSeen(const ExtractedLink &link) const
{
    if (!link.live || link.offset >= page_.size())
        return false;
    const HtmlSpan &span = spanAt(spans_, link.offset);
    return span.kind != Kind::ScriptText || !inScriptComment(span, link.offset);
}

// Whether offset, in the text of a classic script, stands on a line of the script that is a
// comment from its start: one that begins, blanks passed over, with "<!--" (as a line this repair
// disabled does), "//" or "-->". A script writes no link from there.
bool RepairText::inScriptComment(const HtmlSpan &script, std::size_t offset) const
{
    std::size_t k = std::max(lineAt(offset).begin, script.begin);
    while (k < offset && isBlank(page_[k]))
        ++k;
    return page_.compare(k, 4, "<!--") == 0 || page_.compare(k, 2, "//") == 0 || page_.compare(k, 3, "-->") == 0;
}

void RepairText::disableLine(const ExtractedLink &link)
{
    if (!isSeen(link))
        return;
    const HtmlSpan &span = spanAt(spans_, link.offset);
    const Line &line = lineAt(link.offset);
    if (span.kind == Kind::ScriptText) {
        // Its line of the script: a script's text holds no tags.
        const std::size_t begin = std::max({line.begin, span.begin, bom_});
        const std::size_t end = std::min(line.body, span.end);
        disabled_.push_back({begin, end, begin, end});
        return;
    }
    std::size_t begin = line.begin;
    std::size_t end = line.body;
    // A tag begun on an earlier line or going on to a later one is taken whole, with its lines.
    auto inTag = [&](std::size_t at) -> const HtmlSpan * {
        if (at >= page_.size())
            return nullptr;
        const HtmlSpan &span = spanAt(spans_, at);
        return span.begin < at && (span.kind == Kind::Tag || span.kind == Kind::Bogus) ? &span : nullptr;
    };
    for (bool grown = true; grown;) {
        grown = false;
        if (const HtmlSpan *tag = inTag(begin)) {
            begin = lineAt(tag->begin).begin;
            grown = true;
        }
        if (const HtmlSpan *tag = inTag(end)) {
            // A tag the page ends inside takes the page's last line end too.
            const std::size_t body = tag->end == page_.size() ? tag->end : lineAt(tag->end - 1).body;
            if (body > end) {
                end = body;
                grown = true;
            }
        }
    }
    begin = std::max(begin, bom_);
    // A link outside a tag (a line of text that is no HTML) takes its line.
    if (span.kind != Kind::Tag) {
        disabled_.push_back({begin, end, begin, end});
        return;
    }
    linkTags_.insert(std::upper_bound(linkTags_.begin(), linkTags_.end(), span.begin), span.begin);
    disabled_.push_back({begin, end, span.begin, elementEnd(span)});
}

// Where the element that startTag opens ends, as a browser ends it: after its own end tag (an
// element of its name opened inside it closed first); before the end tag of an element it stands
// in, which closes it too, or before the next start tag of a link, which ends an open one. A tag
// that opens nothing (void, self-closing) is the element. Without an end, the element is its
// start tag: its text stays shown.
std::size_t RepairText::elementEnd(const HtmlSpan &startTag) const
{
    if (!startTag.opens)
        return startTag.end;
    const auto first = std::upper_bound(spans_.begin(), spans_.end(), startTag.begin,
                                        [](std::size_t o, const HtmlSpan &s) { return o < s.begin; });
    std::vector<const std::string *> open;
    for (auto it = first; it != spans_.end(); ++it) {
        if (it->kind != Kind::Tag && it->kind != Kind::RawTag)
            continue;
        if (!it->endTag) {
            if (it->link && startTag.name == "a" && it->name == "a")
                return it->begin;
            if (it->opens)
                open.push_back(&it->name);
            continue;
        }
        const auto match = std::find_if(open.rbegin(), open.rend(), [&](const std::string *n) { return *n == it->name; });
        if (match != open.rend()) {
            open.erase(std::next(match).base(), open.end());
        } else if (it->name == startTag.name) {
            return it->end;
        } else {
            return it->begin;  // closes an element begun before this one
        }
    }
    return startTag.end;
}

// Whether page [begin, end) holds nothing a browser shows but the elements given (each within
// it) and markup that opens and closes inside it: blanks, comments, and elements whose start and
// end tags both stand there, none of them a link.
bool RepairText::holdsOnly(std::size_t begin, std::size_t end, const std::vector<Region> &elements) const
{
    for (const Region &element : elements)
        if (element.first < begin || element.second > end)
            return false;
    auto inElement = [&](std::size_t at) {
        return std::any_of(elements.begin(), elements.end(),
                           [&](const Region &e) { return e.first <= at && at < e.second; });
    };
    std::vector<const std::string *> open;
    const auto first = std::prev(std::upper_bound(spans_.begin(), spans_.end(), begin,
                                                  [](std::size_t o, const HtmlSpan &s) { return o < s.begin; }));
    for (auto it = first; it != spans_.end() && it->begin < end; ++it) {
        const std::size_t lo = std::max(it->begin, begin);
        const std::size_t hi = std::min(it->end, end);
        if (inElement(lo))
            continue;
        switch (it->kind) {
        case Kind::Text:
            if (!std::all_of(page_.begin() + std::ptrdiff_t(lo), page_.begin() + std::ptrdiff_t(hi),
                             [](char c) { return isBlank(c) || c == '\r' || c == '\n'; }))
                return false;
            break;
        case Kind::Tag:
        case Kind::RawTag:
            if (it->link)
                return false;
            if (!it->endTag) {
                if (it->opens)
                    open.push_back(&it->name);
            } else if (open.empty() || *open.back() != it->name) {
                return false;
            } else {
                open.pop_back();
            }
            break;
        case Kind::ScriptText:
        case Kind::Inert:
        case Kind::Comment:
        case Kind::Bogus:
            break;
        }
    }
    return open.empty();
}

void RepairText::replaceUrl(const ExtractedLink &link, const std::string &name)
{
    if (!isSeen(link))
        return;
    const std::size_t length = urlLength(page_, link);
    std::size_t at = lineAt(link.offset).body;
    if (at < page_.size()) {
        const HtmlSpan &span = spanAt(spans_, at);
        if (span.begin < at) {
            if (span.kind == Kind::Comment) {
                at = span.begin;
            } else if (span.kind == Kind::Inert) {
                // Text that is not markup shows a comment as text: it goes before the element.
                const auto it = std::lower_bound(spans_.begin(), spans_.end(), span.begin,
                                                 [](const HtmlSpan &s, std::size_t o) { return s.begin < o; });
                at = it != spans_.begin() && std::prev(it)->kind == Kind::RawTag ? std::prev(it)->begin : span.begin;
            } else if (span.kind != Kind::Text && span.kind != Kind::ScriptText) {
                at = span.end;
            }
        }
    }
    at = std::max(at, link.offset + length);
    std::string comment = asComment(link.url);
    // In a script's text the comment must not move where the script ends; else it goes after it.
    if (at > 0) {
        const auto script = std::prev(std::upper_bound(spans_.begin(), spans_.end(), at - 1,
                                                       [](std::size_t o, const HtmlSpan &s) { return o < s.begin; }));
        if (script->kind == Kind::ScriptText && !keepsScriptEnd(*script, {{at, comment}})) {
            const auto after = std::next(script);
            at = after == spans_.end() ? page_.size() : after->end;
        }
    }
    // An unquoted value is written in double quotes.
    const HtmlSpan &tag = spanAt(spans_, link.offset);
    std::string written = tag.kind == Kind::Tag && isUnquotedValue(tag, link.offset, length) ? '"' + name + '"' : name;
    replacements_.push_back({link.offset, length, std::move(written), at, std::move(comment)});
}

// Whether page [offset, offset + length) is an unquoted attribute value of tag, whole.
bool RepairText::isUnquotedValue(const HtmlSpan &tag, std::size_t offset, std::size_t length) const
{
    suite::html::Tokenizer tokenizer(std::string_view(page_).substr(tag.begin, tag.end - tag.begin));
    suite::html::Token token;
    if (!tokenizer.next(token))
        return false;
    return std::any_of(token.attributes.begin(), token.attributes.end(), [&](const suite::html::Attribute &a) {
        return a.hasValue && a.quote == 0 && tag.begin + a.valueRange.begin == offset &&
               a.valueRange.size() == length;
    });
}

// Whether the page with these insertions (each inside or at the ends of one of the regions, which
// are sorted and apart) is read outside the regions as it was: commented out, a tag can change
// how a browser reads what follows (a tag that leaves svg, a select). Bytes before the first
// region read the same whatever follows them.
bool RepairText::readsTheSame(const std::vector<Region> &regions, std::vector<Insertion> insertions) const
{
    if (insertions.empty() || regions.empty())
        return true;
    std::stable_sort(insertions.begin(), insertions.end(), [](const Insertion &a, const Insertion &b) { return a.at < b.at; });
    std::string changed;
    changed.reserve(page_.size() + 64 * insertions.size());
    std::size_t at = 0;
    for (const Insertion &insertion : insertions) {
        changed.append(page_, at, insertion.at - at);
        changed += insertion.text;
        at = insertion.at;
    }
    changed.append(page_, at, std::string::npos);
    const std::vector<HtmlSpan> after = htmlSpans(changed);
    auto first = [](const std::vector<HtmlSpan> &spans, std::size_t offset) {
        return std::prev(std::upper_bound(spans.begin(), spans.end(), offset,
                                          [](std::size_t o, const HtmlSpan &s) { return o < s.begin; }));
    };
    // Whether the bytes [from, to) of the page, found `shift` bytes later in the changed page, are
    // read in the same kinds of span; inside a commented region it is enough that they are hidden
    // in a comment (what a region keeps uncommented, a comment of the page's own, must still read
    // as it did: with the tags around it commented, "<![CDATA[" may open a section of its own).
    auto sameKinds = [&](std::size_t from, std::size_t to, std::size_t shift, bool inRegion) {
        auto a = first(spans_, from);
        auto b = first(after, from + shift);
        for (std::size_t p = from; p < to;) {
            while (a->end <= p)
                ++a;
            while (b->end <= p + shift)
                ++b;
            if (a->kind != b->kind && !(inRegion && b->kind == HtmlSpan::Kind::Comment))
                return false;
            p = std::min({a->end, b->end - shift, to});
        }
        return true;
    };
    std::size_t shift = 0;
    std::size_t k = 0;
    std::size_t r = 0;
    for (std::size_t p = regions.front().first; p < page_.size();) {
        while (k < insertions.size() && insertions[k].at <= p)
            shift += insertions[k++].text.size();
        while (r < regions.size() && regions[r].second <= p)
            ++r;
        const bool inRegion = r < regions.size() && regions[r].first <= p;
        std::size_t to = k < insertions.size() ? insertions[k].at : page_.size();
        if (r < regions.size())
            to = std::min(to, inRegion ? regions[r].second : regions[r].first);
        if (!sameKinds(p, to, shift, inRegion))
            return false;
        p = to;
    }
    return true;
}

// Whether the script text `span` with these insertions still ends where it ends: "<!--" and "-->"
// move a script's text between the tokenizer's escaped states, and with a "<script" or another
// "<!--" in the line they could make its end tag text or end it early. Where they would, the
// script's lines stay as they are.
bool RepairText::keepsScriptEnd(const HtmlSpan &span, const std::vector<Insertion> &insertions) const
{
    std::string script = "<script>";
    std::size_t at = span.begin;
    for (const Insertion &insertion : insertions) {
        script.append(page_, at, insertion.at - at);
        script += insertion.text;
        at = insertion.at;
    }
    script.append(page_, at, span.end - at);
    const std::size_t textEnd = script.size();
    script += "</script>";
    suite::html::Tokenizer tokenizer(script);
    suite::html::Token token;
    return tokenizer.next(token) && token.kind == suite::html::TokenKind::StartTag && tokenizer.next(token) &&
           token.kind == suite::html::TokenKind::Text && token.range.end == textEnd && tokenizer.next(token) &&
           token.kind == suite::html::TokenKind::EndTag && token.range.end == script.size();
}

// The tags of page [begin, end) that open an element whose content is not shown (a template,
// noscript, an element with a hidden attribute) or is read otherwise (svg, math) going on after
// it, or close such an element begun before it, and every svg and math tag: commented out, they
// would show what the page hides, hide what it shows or change how the rest is read, so they
// stay, unless they hold a link.
std::vector<bool> RepairText::hidingTags(std::vector<HtmlSpan>::const_iterator first, std::size_t end) const
{
    std::vector<bool> keep;
    std::vector<std::size_t> open;  // indexes of the start tags not yet closed
    auto at = [&](std::size_t k) { return std::next(first, static_cast<std::ptrdiff_t>(k)); };
    std::size_t i = 0;
    for (auto it = first; it != spans_.end() && it->begin < end; ++it, ++i) {
        // An svg or math tag decides how what follows it is read, even within the line.
        keep.push_back(it->kind == Kind::Tag && (it->name == "svg" || it->name == "math"));
        if (it->kind != Kind::Tag)
            continue;
        if (!it->endTag) {
            if (it->opens)
                open.push_back(i);
            continue;
        }
        const auto match =
            std::find_if(open.rbegin(), open.rend(), [&](std::size_t k) { return at(k)->name == it->name; });
        if (match != open.rend()) {
            // The elements opened after it end with it, but for svg and math, which only their
            // own end tag ends.
            std::vector<std::size_t> foreign;
            for (auto k = std::next(match).base() + 1; k != open.end(); ++k)
                if (at(*k)->name == "svg" || at(*k)->name == "math")
                    foreign.push_back(*k);
            open.erase(std::next(match).base(), open.end());
            open.insert(open.end(), foreign.begin(), foreign.end());
            continue;
        }
        // Its start tag before the region: the nearest one of its name not closed on the way.
        int depth = 0;
        for (auto back = std::make_reverse_iterator(first); back != spans_.rend(); ++back) {
            if (back->kind != Kind::Tag || back->name != it->name)
                continue;
            if (back->endTag) {
                ++depth;
            } else if (back->opens && depth-- == 0) {
                keep[i] = back->hides;
                break;
            }
        }
    }
    for (const std::size_t k : open)
        keep[k] = at(k)->hides;
    for (std::size_t k = 0; k < keep.size(); ++k)
        if (keep[k] && std::binary_search(linkTags_.begin(), linkTags_.end(), at(k)->begin))
            keep[k] = false;
    return keep;
}

// The insertions that hide page [begin, end) from a browser: each run of text and tags not in a
// comment goes into a comment of its own (a run of blanks alone stays); comments, the doctype, the
// tags of a script, a style and their kin, text that is not markup and the tags of hiding elements that
// cross the region's ends stay as they are; each line of a classic script's text is commented on
// its own.
void RepairText::commentOut(std::size_t begin, std::size_t end, bool keepTags, std::vector<Insertion> &out) const
{
    std::size_t runBegin = begin;
    std::size_t runEnd = begin;
    auto flush = [&] {
        if (runEnd > runBegin && !isBlankText(page_, runBegin, runEnd)) {
            out.push_back({runBegin, opening(page_, runBegin, runEnd)});
            std::size_t last = runBegin;
            for (const std::size_t closed : commentEnds(page_, runBegin, runEnd)) {
                last = closed;
                if (closed < runEnd)
                    out.push_back({closed, opening(page_, closed, runEnd)});
            }
            if (last < runEnd)
                out.push_back({runEnd, "-->"});
        }
    };
    const auto first = std::prev(std::upper_bound(spans_.begin(), spans_.end(), begin,
                                                  [](std::size_t o, const HtmlSpan &s) { return o < s.begin; }));
    const std::vector<bool> kept = hidingTags(first, end);
    std::size_t i = 0;
    for (auto it = first; it != spans_.end() && it->begin < end; ++it, ++i) {
        const std::size_t lo = std::max(it->begin, begin);
        const std::size_t hi = std::min(it->end, end);
        switch (it->kind) {
        case Kind::Text:
        case Kind::Tag:
            if (kept[i] || (keepTags && it->kind == Kind::Tag &&
                            !std::binary_search(linkTags_.begin(), linkTags_.end(), it->begin))) {
                flush();
                runBegin = runEnd = hi;
                break;
            }
            if (runEnd != lo) {
                flush();
                runBegin = lo;
            }
            runEnd = hi;
            break;
        case Kind::ScriptText: {
            flush();
            runBegin = runEnd = hi;
            std::vector<Insertion> lines;
            for (std::size_t at = lo; at < hi;) {
                const Line &line = lineAt(at);
                const std::size_t stop = std::min(line.body, hi);
                if (stop > at && !isBlankText(page_, at, stop)) {
                    lines.push_back({at, "<!--"});
                    lines.push_back({stop, "-->"});
                }
                at = std::min(line.end, hi);
                if (stop >= hi)
                    break;
            }
            if (keepsScriptEnd(*it, lines))
                out.insert(out.end(), lines.begin(), lines.end());
            break;
        }
        case Kind::Inert:
        case Kind::Comment:
        case Kind::Bogus:  // a doctype commented out would change how the whole page is shown
        case Kind::RawTag:
            flush();
            runBegin = runEnd = hi;
            break;
        }
    }
    flush();
}

std::string RepairText::text() const
{
    // The disabled links by line (lines that share a tag are one): a line that holds nothing a
    // browser shows but its disabled links and markup that opens and closes on it is hidden
    // whole; otherwise each link's element is.
    std::vector<Disabled> byLine = disabled_;
    std::sort(byLine.begin(), byLine.end(),
              [](const Disabled &a, const Disabled &b) { return a.lineBegin < b.lineBegin; });
    std::vector<Region> regions;
    for (std::size_t i = 0; i < byLine.size();) {
        const std::size_t begin = byLine[i].lineBegin;
        std::size_t end = byLine[i].lineEnd;
        std::vector<Region> elements;
        for (; i < byLine.size() && byLine[i].lineBegin <= end; ++i) {
            end = std::max(end, byLine[i].lineEnd);
            elements.emplace_back(byLine[i].elementBegin, byLine[i].elementEnd);
        }
        if (holdsOnly(begin, end, elements))
            regions.emplace_back(begin, end);
        else
            regions.insert(regions.end(), elements.begin(), elements.end());
    }
    std::sort(regions.begin(), regions.end());
    std::vector<Region> merged;
    for (const Region &region : regions) {
        if (!merged.empty() && region.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, region.second);
        else
            merged.push_back(region);
    }
    // All regions commented whole, read once; where that changes how the page is read, each
    // region on its own: where commenting its tags would change how the rest is read, only its
    // text and the tags that hold links are commented, and where even that would, it stays.
    std::vector<Insertion> insertions;
    for (const Region &region : merged)
        commentOut(region.first, region.second, false, insertions);
    if (!readsTheSame(merged, insertions)) {
        // Each region is judged together with those already taken: two comments that each leave
        // the page's reading alone may change it together (two links' start tags that an end tag
        // inside svg would close).
        insertions.clear();
        std::vector<Region> taken;
        for (const Region &region : merged) {
            for (const bool keepTags : {false, true}) {
                std::vector<Insertion> with = insertions;
                commentOut(region.first, region.second, keepTags, with);
                std::vector<Region> regionsWith = taken;
                regionsWith.push_back(region);
                if (readsTheSame(regionsWith, with)) {
                    insertions = std::move(with);
                    taken = std::move(regionsWith);
                    break;
                }
            }
        }
    }
    for (const Replacement &r : replacements_)
        insertions.push_back({r.commentAt, r.comment});
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion &a, const Insertion &b) { return a.at < b.at; });

    std::string out;
    out.reserve(page_.size() + 64 * (replacements_.size() + disabled_.size()));
    std::size_t at = 0;
    auto copyTo = [&](std::size_t to) {
        if (to > at) {
            out.append(page_, at, to - at);
            at = to;
        }
    };
    // In page order, whatever order the links were repaired in (a page tested twice in one log
    // may report a later link first).
    std::vector<const Replacement *> inPageOrder;
    for (const Replacement &r : replacements_)
        inPageOrder.push_back(&r);
    std::stable_sort(inPageOrder.begin(), inPageOrder.end(),
                     [](const Replacement *a, const Replacement *b) { return a->offset < b->offset; });
    auto next = insertions.begin();
    for (const Replacement *replacement : inPageOrder) {
        const Replacement &r = *replacement;
        for (; next != insertions.end() && next->at <= r.offset; ++next) {
            copyTo(next->at);
            out += next->text;
        }
        copyTo(r.offset);
        out += r.name;
        at = std::max(at, r.offset + r.length);
    }
    for (; next != insertions.end(); ++next) {
        copyTo(next->at);
        out += next->text;
    }
    copyTo(page_.size());
    return out;
}

} // namespace quorrel
