/*
 * Works out where a link is fetched. Host, port and path are split by the link's own scheme, so an
 * https link defaults to 443. The Host header gets ":port" only when that port's number is not the
 * default.
 */
#include "quorrel/core/link_target.h"

#include "quorrel/core/link_socket.h"

namespace quorrel {

LinkTarget linkTarget(const std::string &url)
{
    LinkTarget t;
    const Scheme scheme = schemeOf(url);
    t.secure = scheme == Scheme::Https;
    // An https link is fetched as http over a secure connection.
    t.scheme = t.secure ? Scheme::Http : scheme;
    t.host = hostFromUrl(url, scheme);
    t.port = portFromUrl(url, scheme);
    t.path = pathFromUrl(url, scheme);
    const std::size_t start = t.host.find_first_not_of(' ');
    t.hostHeader = t.host.substr(start == std::string::npos ? t.host.size() : start);
    const int port = LinkSocket::portNumber(t.port);
    if (port != (t.secure ? 443 : 80))
        t.hostHeader += ":" + std::to_string(port);
    return t;
}

} // namespace quorrel
