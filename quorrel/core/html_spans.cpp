#include "quorrel/core/html_spans.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace quorrel {

namespace {

using Kind = HtmlSpan::Kind;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The end of the comment that begins with "<!--" at at.
std::size_t commentEnd(const std::string &page, std::size_t at)
{
    const std::size_t size = page.size();
    std::size_t k = at + 4;
    if (k < size && page[k] == '>')
        return k + 1;
    if (page.compare(k, 2, "->") == 0)
        return k + 2;
    for (; k + 2 < size; ++k) {
        if (page[k] != '-' || page[k + 1] != '-')
            continue;
        if (page[k + 2] == '>')
            return k + 3;
        if (page[k + 2] == '!' && k + 3 < size && page[k + 3] == '>')
            return k + 4;
    }
    return size;
}

// The end of the tag whose name begins at at (after "<" or "</"), and its name in lower case.
std::size_t tagEnd(const std::string &page, std::size_t at, std::string &name)
{
    const std::size_t size = page.size();
    std::size_t k = at;
    for (; k < size && !isSpace(page[k]) && page[k] != '/' && page[k] != '>'; ++k)
        name += lower(page[k]);
    while (k < size) {
        // Before an attribute's name.
        while (k < size && (isSpace(page[k]) || page[k] == '/'))
            ++k;
        if (k >= size)
            break;
        if (page[k] == '>')
            return k + 1;
        ++k;  // the name's first character may be "="
        while (k < size && !isSpace(page[k]) && page[k] != '/' && page[k] != '>' && page[k] != '=')
            ++k;
        while (k < size && isSpace(page[k]))
            ++k;
        if (k >= size || page[k] != '=')
            continue;
        ++k;
        while (k < size && isSpace(page[k]))
            ++k;
        if (k >= size)
            break;
        if (page[k] == '"' || page[k] == '\'') {
            const std::size_t close = page.find(page[k], k + 1);
            if (close == std::string::npos)
                return size;
            k = close + 1;
        } else {
            while (k < size && !isSpace(page[k]) && page[k] != '>')
                ++k;
        }
    }
    return size;
}

bool isRawTextElement(const std::string &name)
{
    static const char *const names[] = {"script", "style",   "textarea", "title",   "xmp",
                                        "iframe", "noembed", "noframes", "noscript"};
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
}

// Where the end tag "</name" (any case, then a blank, "/" or ">") begins at or after at.
std::size_t rawTextEnd(const std::string &page, std::size_t at, const std::string &name)
{
    const std::size_t size = page.size();
    for (std::size_t k = page.find("</", at); k != std::string::npos; k = page.find("</", k + 1)) {
        std::size_t i = 0;
        while (i < name.size() && k + 2 + i < size && lower(page[k + 2 + i]) == name[i])
            ++i;
        if (i < name.size())
            continue;
        const std::size_t after = k + 2 + i;
        if (after >= size || isSpace(page[after]) || page[after] == '/' || page[after] == '>')
            return k;
    }
    return size;
}

} // namespace

std::vector<HtmlSpan> htmlSpans(const std::string &page)
{
    std::vector<HtmlSpan> spans;
    const std::size_t size = page.size();
    auto add = [&](Kind kind, std::size_t begin, std::size_t end) {
        if (end <= begin)
            return;
        if (kind == Kind::Text && !spans.empty() && spans.back().kind == Kind::Text && spans.back().end == begin)
            spans.back().end = end;
        else
            spans.push_back({kind, begin, end});
    };
    std::size_t text = 0;  // where the running text not yet added began
    std::size_t k = 0;
    while (k < size) {
        const void *found = std::memchr(page.data() + k, '<', size - k);
        if (!found)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char *>(found) - page.data());
        const char next = at + 1 < size ? page[at + 1] : '\0';
        const char after = at + 2 < size ? page[at + 2] : '\0';
        Kind kind = Kind::Text;
        std::size_t end = at + 1;
        std::string name;
        if (next == '!' && page.compare(at + 2, 2, "--") == 0) {
            kind = Kind::Comment;
            end = commentEnd(page, at);
        } else if (next == '!' || next == '?' || (next == '/' && at + 2 < size && !isLetter(after))) {
            kind = Kind::Bogus;
            const std::size_t gt = page.find('>', at + 2);
            end = gt == std::string::npos ? size : gt + 1;
        } else if (isLetter(next) || (next == '/' && isLetter(after))) {
            const bool endTag = next == '/';
            end = tagEnd(page, at + (endTag ? 2 : 1), name);
            kind = isRawTextElement(name) ? Kind::RawTag : Kind::Tag;
            if (!endTag && kind == Kind::RawTag && end < size) {
                add(Kind::Text, text, at);
                add(kind, at, end);
                const std::size_t close = rawTextEnd(page, end, name);
                add(Kind::RawText, end, close);
                text = k = close;
                if (close < size) {
                    std::string closeName;
                    const std::size_t closeEnd = tagEnd(page, close + 2, closeName);
                    add(Kind::RawTag, close, closeEnd);
                    text = k = closeEnd;
                }
                continue;
            }
        }
        if (kind == Kind::Text) {
            k = end;
            continue;
        }
        add(Kind::Text, text, at);
        add(kind, at, end);
        text = k = end;
    }
    add(Kind::Text, text, size);
    return spans;
}

const HtmlSpan &spanAt(const std::vector<HtmlSpan> &spans, std::size_t offset)
{
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](std::size_t o, const HtmlSpan &s) { return o < s.begin; });
    return *std::prev(after);
}

} // namespace quorrel
