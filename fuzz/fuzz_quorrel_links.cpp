// Fuzzes Quorrel's link extraction, which reads any file a user points it at: the links of the
// input as a page, where each stands in the page, the host, port and request path of each, the
// same links again once the input's line breaks are gone (extraction drops them itself), and the
// repair's rewrite of the page at those places.

#include "quorrel/core/html_spans.h"
#include "quorrel/core/link_text.h"
#include "quorrel/core/repair_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool startsWithNoCase(const std::string &text, const std::string &prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool same(const std::vector<quorrel::ExtractedLink> &a, const std::vector<quorrel::ExtractedLink> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x.url == y.url && x.anchor == y.anchor; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string page(reinterpret_cast<const char *>(data), size);
    const auto links = quorrel::extractLinks(page);

    std::string flat;
    for (const char c : page)
        if (c != '\r' && c != '\n')
            flat += c;
    std::size_t anchors = 0;
    for (std::size_t i = 0; i + 1 < flat.size(); ++i)
        anchors += flat[i] == '<' && (flat[i + 1] == 'a' || flat[i + 1] == 'A');
    check(links.size() <= anchors);

    quorrel::RepairText unchanged(page);
    check(unchanged.text() == page);
    quorrel::RepairText replaced(page);
    quorrel::RepairText disabled(page);
    // The page's spans cover it once, in order.
    const auto spans = quorrel::htmlSpans(page);
    std::size_t covered = 0;
    for (const auto &span : spans) {
        check(span.begin == covered && span.end > span.begin);
        covered = span.end;
    }
    check(covered == page.size());
    std::size_t lastEnd = 0;
    for (const auto &link : links) {
        const std::string &url = link.url;
        // The link's place: the page's bytes there are the link with the line breaks dropped,
        // after the place of the link before it.
        check(link.offset >= lastEnd && link.length >= url.size() && link.offset + link.length <= page.size());
        lastEnd = link.offset + link.length;
        std::string there = page.substr(link.offset, link.length);
        check(there.front() != '\r' && there.front() != '\n' && there.back() != '\r' && there.back() != '\n');
        std::erase(there, '\r');
        std::erase(there, '\n');
        check(there == url);
        check(link.standsWhole() == (link.length == url.size()));
        if (link.standsWhole()) {
            const std::size_t address = quorrel::urlLength(page, link);
            check(address >= 6 && address <= url.size());
            replaced.replaceUrl(link, "N");
            disabled.disableLine(link);
        }
        check(startsWithNoCase(url, "http://") || startsWithNoCase(url, "ftp://"));
        check(url.find_first_of("\r\n\"") == std::string::npos);
        check(!std::isspace(static_cast<unsigned char>(url.back())));
        check(!link.anchor.empty() && link.anchor.find_first_of("\r\n<") == std::string::npos);

        const quorrel::Scheme scheme = quorrel::schemeOf(url);
        check((scheme == quorrel::Scheme::Ftp) == startsWithNoCase(url, "ftp://"));
        const std::string host = quorrel::hostFromUrl(url, scheme);
        check(host.size() < url.size() && host.find_first_of("/:") == std::string::npos);
        const std::string port = quorrel::portFromUrl(url, scheme);
        check(!port.empty() && port.size() < url.size() && port.find('/') == std::string::npos);
        const std::string path = quorrel::pathFromUrl(url, scheme);
        // What a browser requests holds no blank, control or byte above 127 in its path.
        const std::string request = quorrel::requestUrl(url);
        for (const char c : quorrel::pathFromUrl(request, quorrel::schemeOf(request)))
            check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
        check(path.empty() || (path[0] == '/' && path.size() <= url.size() && path.find('#') == std::string::npos));
    }
    check(same(links, quorrel::extractLinks(flat)));
    // Every replaced link leaves its comment; what is not a link stays.
    const std::string repaired = replaced.text();
    for (const auto &link : links)
        if (link.standsWhole() && replaced.isSeen(link))
            check(repaired.find(quorrel::asComment(link.url)) != std::string::npos);
    // Disabling only adds: the page's bytes stay, in order, and of the page's running text no more
    // than before is left outside comments and tags.
    const std::string hidden = disabled.text();
    const auto shown = [](const std::string &text) {
        std::string out;
        for (const auto &span : quorrel::htmlSpans(text))
            if (span.kind == quorrel::HtmlSpan::Kind::Text)
                out.append(text, span.begin, span.end - span.begin);
        return out;
    };
    const std::string before = shown(page);
    std::size_t from = 0;
    for (const char c : shown(hidden)) {
        from = before.find(c, from);
        check(from != std::string::npos);
        ++from;
    }
    std::size_t at = 0;
    for (const char c : page) {
        at = hidden.find(c, at);
        check(at != std::string::npos);
        ++at;
    }
    return 0;
}
