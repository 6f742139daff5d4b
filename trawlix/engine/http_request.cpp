/*
 * Decides whether a link-test request goes through the proxy and builds its HTTP/1.0 text.
 * BuildHTTPRequest asks UsesProxy. UsesProxy walks the no-proxy entries and lets
 * NoProxyPortMatches judge the port of each entry whose address equals the request's. That choice
 * sets where the connection goes, whether https needs a tunnel and how the request line names its
 * target.
 */
#include "trawlix/engine/http_request.h"

#include <cstdlib>

namespace trawlix {

namespace {

// A port text read as a number, as the old comparisons did; 0 when it is not one.
long portNumber(const std::string &port)
{
    // strtol stops at the first character it cannot read. Only a non-empty text read to its end
    // gives its number, so "8080x" and "" both give 0.
    char *end = nullptr;
    long value = std::strtol(port.c_str(), &end, 10);
    return end && *end == '\0' && !port.empty() ? value : 0;
}

} // namespace

bool NoProxyPortMatches(const std::string &entryPort, const std::string &service,
                        const std::string &port)
{
    // Equal texts match at once, two empty ports included.
    if (entryPort == port)
        return true;
    // Example: an entry with "" or "80" and an https request on "443" read 443 on both sides, so
    // they match. An entry with "8080" only ever matches "8080".
    const bool entryAtDefault = entryPort.empty() || entryPort == "80";
    return entryAtDefault && portNumber(port) == portNumber(std::string(DefaultPort(service)));
}

bool UsesProxy(const HttpRequest &request, const ProxySettings &proxy)
{
    if (!proxy.UseProxy)
        return false;
    for (const ProxyHostEntry &entry : proxy.NoProxyHosts) {
        // Entries are compared by address text alone, never by host name, and one without an
        // address is skipped.
        if (entry.IP.empty() || entry.IP != request.ReqHostIP)
            continue;
        if (NoProxyPortMatches(entry.Port, request.ReqService, request.ReqPort))
            return false;
    }
    // No entry covered the request, so it goes through the proxy.
    return true;
}

BuiltRequest BuildHTTPRequest(const HttpRequest &request, const ProxySettings &proxy,
                              const AgentIdentity &agent)
{
    static const std::string crlf = "\r\n";
    BuiltRequest built;
    built.throughProxy = UsesProxy(request, proxy);
    const bool secure = IsSecureService(request.ReqService);
    // The connect target and the tunnel prefer the address, while TlsHost below prefers the
    // written name that the certificate is checked against.
    const std::string &addressOrHost = request.ReqHostIP.empty() ? request.ReqHost : request.ReqHostIP;
    std::string line = request.ReqMethod;
    if (secure)
        built.TlsHost = request.ReqHost.empty() ? request.ReqHostIP : request.ReqHost;
    if (built.throughProxy) {
        built.ConnectAddress = proxy.ProxyServerEntry.IP;
        built.ConnectHostName = proxy.ProxyServerEntry.Host;
        built.ConnectPort = proxy.ProxyServerEntry.Port;
        if (secure) {
            // The proxy only relays the secured bytes: it never sees the request itself.
            built.TunnelTarget = addressOrHost + ":" + request.ReqPort;
            // A tunnelled request keeps the path-only form, as if sent to the server itself.
            line += " ";
        } else {
            line += " http://";
            line += addressOrHost;
            line += ":" + request.ReqPort;
        }
    } else {
        built.ConnectAddress = request.ReqHostIP;
        built.ConnectHostName = request.ReqHost;
        built.ConnectPort = request.ReqPort;
        line += " ";
    }
    // Path and file are joined as they stand, with nothing added between them.
    line += request.ReqPath + request.ReqFile + " HTTP/1.0";

    // Name-based servers answer for the site the Host line names.
    std::string host = request.ReqHost.empty() ? request.ReqHostIP : request.ReqHost;
    // Example: https on "8443" gives "Host: name:8443", while https on "443" or an empty port
    // leaves the port off.
    if (!request.ReqPort.empty() &&
        portNumber(request.ReqPort) != portNumber(std::string(DefaultPort(request.ReqService))))
        host += ":" + request.ReqPort;

    std::string text = line + crlf;
    text += "Host: " + host + crlf;
    text += "Accept: */*" + crlf;
    text += std::string("User-Agent: ") + ProgramTitle + "/" + ProgramVersion;
    // The address goes in parentheses after the program's name and version, unless NoEMail is set
    // or it is empty.
    if (!agent.NoEMail && !agent.EMail.empty())
        text += " (" + agent.EMail + ")";
    text += crlf;
    if (!request.ReqCredentials.empty())
        text += "Authorization: Basic " + request.ReqCredentials + crlf;
    if (!request.ReqSince.empty())
        text += "If-Modified-Since: " + request.ReqSince + crlf;
    // The empty line ends the headers, and no body follows.
    text += crlf;
    built.RequestText = std::move(text);
    return built;
}

} // namespace trawlix
