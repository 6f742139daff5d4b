#pragma once
// One HTTP/1.0 request of the link test: its parameters, the proxy choice and the request text.

#include "trawlix/engine/text/url_parse.h"
#include "trawlix/platform/program_info.h"

#include <string>
#include <vector>

namespace trawlix {

// What a test step asks for. All texts; the port is the service's default (80, or 443 for https)
// when the URL names none.
struct HttpRequest {
    std::string ReqService;     // not sent; https goes over TLS; robots.txt exclusion keys use it
    std::string ReqHost;        // host name as written in the URL, empty for a dotted address
    std::string ReqHostIP;      // the URL's address, else the one found for the host
    std::string ReqPort;
    std::string ReqPath;
    std::string ReqFile;
    std::string ReqMethod;      // "GET" or "HEAD"
    std::string ReqCredentials; // Base64 Basic credentials, or empty
    std::string ReqSince;       // If-Modified-Since date text, or empty
};

// The proxy set-up of the run: the server and the hosts reached without it, their addresses
// filled in by the set-ups.
struct ProxySettings {
    bool UseProxy = false;
    bool ProxyDNS = false;
    ProxyHostEntry ProxyServerEntry;
    std::vector<ProxyHostEntry> NoProxyHosts;
};

// The identification sent in the User-Agent line.
struct AgentIdentity {
    std::string EMail;
    bool NoEMail = false;
};

// The request as built: its text and where the connection goes (the address when not empty,
// else the host name).
struct BuiltRequest {
    std::string RequestText;
    std::string ConnectAddress;
    std::string ConnectHostName;
    std::string ConnectPort;
    // https: the name the connection is secured for (SNI, the certificate's check): the host as
    // written, or the address. Empty for plain HTTP.
    std::string TlsHost;
    // https through the proxy: "address:port" (the host name when no address is known) that the
    // proxy is asked to connect the tunnel to. Empty otherwise.
    std::string TunnelTarget;
    bool throughProxy = false;
};

// True when a no-proxy entry's port covers a request of this service on this port: the same
// port, or an entry without a port or with 80 (what the Options dialog gives an entry written
// without one) for a request on its service's default port, so that such an entry names the
// host for http and https alike.
bool NoProxyPortMatches(const std::string &entryPort, const std::string &service,
                        const std::string &port);

// True when the request goes through the proxy: UseProxy is set and no no-proxy entry has the
// request's address (an entry without an address never matches) and a port that covers the
// request's (NoProxyPortMatches).
bool UsesProxy(const HttpRequest &request, const ProxySettings &proxy);

// Builds the request line, "Host: " (the host as written, or the address, with ":port" when the
// port is not the service's default), Accept, User-Agent, Authorization and If-Modified-Since
// when given, and the empty line; every line ends with CR LF. Through the proxy, plain http
// names the absolute URL in the request line; https asks for a tunnel and sends the request as
// it would to the server itself.
BuiltRequest BuildHTTPRequest(const HttpRequest &request, const ProxySettings &proxy,
                              const AgentIdentity &agent);

} // namespace trawlix
