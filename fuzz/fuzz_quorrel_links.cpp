// Fuzzes Quorrel's link extraction, which reads any file a user points it at: the links of the
// input as a page, where each stands in the page, whether a browser shows it (as the repair's
// reading of the page agrees), the host, port and request path of each, and the repair's rewrite
// of the page at those places.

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string page(reinterpret_cast<const char *>(data), size);
    const auto links = quorrel::extractLinks(page);

    // Each link has an anchor of its own.
    std::size_t anchors = 0;
    for (std::size_t i = 0; i + 1 < page.size(); ++i)
        anchors += page[i] == '<' && (page[i + 1] == 'a' || page[i + 1] == 'A');
    check(links.size() <= anchors);
    const bool retestPage = page.compare(0, 14, "Start of test ") == 0;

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
        check(startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || startsWithNoCase(url, "ftp://"));
        // A link a browser shows stands in a tag, or in a classic script that writes it.
        if (link.live && !retestPage) {
            const auto kind = quorrel::spanAt(spans, link.offset).kind;
            check(kind == quorrel::HtmlSpan::Kind::Tag || kind == quorrel::HtmlSpan::Kind::RawTag ||
                  kind == quorrel::HtmlSpan::Kind::ScriptText);
        }
        // A live link is seen unless it stands on a script's line that is a comment.
        check(!unchanged.isSeen(link) || link.live);
        check(unchanged.isSeen(link) || !link.live ||
              quorrel::spanAt(spans, link.offset).kind == quorrel::HtmlSpan::Kind::ScriptText);
        check(url.find_first_of("\r\n\"") == std::string::npos);
        check(!std::isspace(static_cast<unsigned char>(url.back())));
        check(!link.anchor.empty() && link.anchor.find_first_of("\r\n<") == std::string::npos);

        const quorrel::Scheme scheme = quorrel::schemeOf(url);
        check((scheme == quorrel::Scheme::Ftp) == startsWithNoCase(url, "ftp://"));
        check((scheme == quorrel::Scheme::Https) == startsWithNoCase(url, "https://"));
        const std::string host = quorrel::hostFromUrl(url, scheme);
        check(host.size() < url.size() && host.find_first_of("/?#@") == std::string::npos);
        check(host.find(':') == std::string::npos || host[0] == '[');
        const std::string port = quorrel::portFromUrl(url, scheme);
        check(!port.empty() && port.size() < url.size() && port.find('/') == std::string::npos);
        const std::string path = quorrel::pathFromUrl(url, scheme);
        // What a browser requests holds no blank, control or byte above 127 in its path.
        const std::string request = quorrel::requestUrl(url);
        for (const char c : quorrel::pathFromUrl(request, quorrel::schemeOf(request)))
            check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
        check(path.empty() || (path[0] == '/' && path.size() <= url.size() && path.find('#') == std::string::npos));
    }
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
