#include "quorrel/core/link_target.h"

#include "quorrel/core/link_socket.h"

namespace quorrel {

namespace {

const char *const SecurePrefix = "https://";
constexpr std::size_t SecurePrefixLength = 8;

bool isSecureLink(const std::string &url)
{
    if (url.size() < SecurePrefixLength)
        return false;
    for (std::size_t i = 0; i < SecurePrefixLength; ++i) {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? char(url[i] - 'A' + 'a') : url[i];
        if (c != SecurePrefix[i])
            return false;
    }
    return true;
}

// Whether the link writes a port after its host ("https://host:8443/").
bool namesPort(const std::string &url)
{
    const std::size_t start = url.find("://");
    if (start == std::string::npos)
        return false;
    const std::size_t end = url.find('/', start + 3);
    return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3)
               .find(':') != std::string::npos;
}

} // namespace

LinkTarget linkTarget(const std::string &url)
{
    LinkTarget t;
    t.scheme = schemeOf(url);
    t.secure = t.scheme == Scheme::Http && isSecureLink(url);
    // The host, port and path readers know http and ftp links.
    const std::string reading = t.secure ? "http://" + url.substr(SecurePrefixLength) : url;
    t.host = hostFromUrl(reading, t.scheme);
    t.port = t.secure && !namesPort(reading) ? "443" : portFromUrl(reading, t.scheme);
    t.path = pathFromUrl(reading, t.scheme);
    const std::size_t start = t.host.find_first_not_of(' ');
    t.hostHeader = t.host.substr(start == std::string::npos ? t.host.size() : start);
    const int port = LinkSocket::portNumber(t.port);
    if (port != (t.secure ? 443 : 80))
        t.hostHeader += ":" + std::to_string(port);
    return t;
}

} // namespace quorrel
