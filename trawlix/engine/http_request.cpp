#include "trawlix/engine/http_request.h"

#include <cstdlib>

namespace trawlix {

namespace {

// A port text read as a number, as the old comparisons did; 0 when it is not one.
long portNumber(const std::string &port)
{
    char *end = nullptr;
    long value = std::strtol(port.c_str(), &end, 10);
    return end && *end == '\0' && !port.empty() ? value : 0;
}

} // namespace

bool UsesProxy(const HttpRequest &request, const ProxySettings &proxy)
{
    if (!proxy.UseProxy)
        return false;
    for (const ProxyHostEntry &entry : proxy.NoProxyHosts) {
        if (entry.IP.empty() || entry.IP != request.ReqHostIP)
            continue;
        if (entry.Port == request.ReqPort || (entry.Port.empty() && portNumber(request.ReqPort) == 80))
            return false;
    }
    return true;
}

BuiltRequest BuildHTTPRequest(const HttpRequest &request, const ProxySettings &proxy,
                              const AgentIdentity &agent)
{
    static const std::string crlf = "\r\n";
    BuiltRequest built;
    built.throughProxy = UsesProxy(request, proxy);
    std::string line = request.ReqMethod;
    if (built.throughProxy) {
        built.ConnectAddress = proxy.ProxyServerEntry.IP;
        built.ConnectHostName = proxy.ProxyServerEntry.Host;
        built.ConnectPort = proxy.ProxyServerEntry.Port;
        line += " http://";
        line += request.ReqHostIP.empty() ? request.ReqHost : request.ReqHostIP;
        line += ":" + request.ReqPort;
    } else {
        built.ConnectAddress = request.ReqHostIP;
        built.ConnectHostName = request.ReqHost;
        built.ConnectPort = request.ReqPort;
        line += " ";
    }
    line += request.ReqPath + request.ReqFile + " HTTP/1.0";

    // Name-based servers answer for the site the Host line names.
    std::string host = request.ReqHost.empty() ? request.ReqHostIP : request.ReqHost;
    if (!request.ReqPort.empty() && portNumber(request.ReqPort) != 80)
        host += ":" + request.ReqPort;

    std::string text = line + crlf;
    text += "Host: " + host + crlf;
    text += "Accept: */*" + crlf;
    text += std::string("User-Agent: ") + ProgramTitle + "/" + ProgramVersion;
    if (!agent.NoEMail && !agent.EMail.empty())
        text += " (" + agent.EMail + ")";
    text += crlf;
    if (!request.ReqCredentials.empty())
        text += "Authorization: Basic " + request.ReqCredentials + crlf;
    if (!request.ReqSince.empty())
        text += "If-Modified-Since: " + request.ReqSince + crlf;
    text += crlf;
    built.RequestText = std::move(text);
    return built;
}

} // namespace trawlix
