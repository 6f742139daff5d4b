// Fuzzes Quorrel's link extraction, which reads any file a user points it at: the links of the
// input as a page, the host, port and request path of each, and the same links again once the
// input's line breaks are gone (extraction drops them itself).

#include "quorrel/core/link_text.h"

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

    for (const auto &link : links) {
        const std::string &url = link.url;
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
        check(path.empty() || (path[0] == '/' && path.size() <= url.size() && path.find('#') == std::string::npos));
    }
    check(same(links, quorrel::extractLinks(flat)));
    return 0;
}
