#include "quorrel/core/repair_text.h"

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
    // Extraction ends a link at a double quote, so after an opening one it took the value whole.
    if (opener == '"')
        return end - link.offset;
    if (opener == '\'') {
        const std::size_t close = page.find('\'', link.offset);
        if (close < end)
            return close - link.offset;
    }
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
        if (b <= 0x20 || b == 0x7F || std::strchr("\"#%&'()<>?\\`:", c)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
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
}

RepairText::Line &RepairText::lineAt(std::size_t offset)
{
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                        [](std::size_t o, const Line &line) { return o < line.begin; });
    return *std::prev(after);
}

void RepairText::disableLine(const ExtractedLink &link)
{
    lineAt(link.offset).disabled = true;
}

void RepairText::replaceUrl(const ExtractedLink &link, const std::string &name)
{
    replacements_.push_back({link.offset, urlLength(page_, link), name, link.url});
}

std::string RepairText::text() const
{
    std::string out;
    out.reserve(page_.size() + 64 * replacements_.size());
    auto next = replacements_.begin();
    for (const Line &line : lines_) {
        if (line.disabled)
            out += "<!--";
        std::size_t at = line.begin;
        std::string comments;
        for (; next != replacements_.end() && next->offset < line.body; ++next) {
            out.append(page_, at, next->offset - at);
            out += next->name;
            at = next->offset + next->length;
            comments += "<!--" + next->comment + "-->";
        }
        out.append(page_, at, line.body - at);
        out += comments;
        if (line.disabled)
            out += "-->";
        out.append(page_, line.body, line.end - line.body);
    }
    return out;
}

} // namespace quorrel
