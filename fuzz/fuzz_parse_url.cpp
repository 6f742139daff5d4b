// Fuzzes the URL parser, the proxy-entry parser and the home-site test.
// The first byte chooses the DoCGI setting; the rest is the URL.

#include "trawlix/common/byte_text.h"
#include "trawlix/engine/text/url_parse.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborting makes the fuzzer record any broken property as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// ASCII digits only, at most 65535.
bool portInRange(const std::string &port, bool emptyAllowed)
{
    if (port.empty())
        return emptyAllowed;
    // The value is checked after each digit, so it stops long before unsigned long could overflow.
    // "65536" fails on its last digit, while leading zeros such as "065535" pass.
    unsigned long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Only the low bit of the first byte is used; the other seven are ignored.
    const bool doCgi = data[0] & 1;
    const std::string url(reinterpret_cast<const char *>(data + 1), size - 1);

    trawlix::UrlParts parts;
    std::string message;
    const std::uint16_t answer = trawlix::ParseURL(url, parts, message, doCgi);
    // The parse answers 0 or a code from 1001 to 1019, and it leaves a message exactly when it
    // fails.
    check(answer == 0 || (answer >= 1001 && answer <= 1019));
    check(message.empty() == (answer == 0));
    // A scheme outside the table is named: the URL's own first characters, in lower case.
    if (answer == trawlix::UrlCode::OtherScheme)
        check(parts.service == trawlix::NamedScheme(url) && parts.service.ends_with(":")
              && message.find(parts.service) != std::string::npos);
    if (answer == 0) {
        check(parts.service.size() >= 7 && parts.service.ends_with("://"));
        check(!parts.path.empty() && parts.path.front() == '/');
        check(parts.file.size() < 256);
        // Exactly one of host and ip is set.
        check(parts.host.empty() != parts.ip.empty());
        check(parts.host.find_first_of("/?#:") == std::string::npos);
        check(portInRange(parts.port, true));
        // Without DoCGI no '?' may be left in path or file.
        if (!doCgi)
            check(parts.path.find('?') == std::string::npos && parts.file.find('?') == std::string::npos);

        // A URL always lies within its own site.
        const trawlix::HomeSiteList sites = {
            {trawlix::bytetext::lower(parts.host), parts.ip,
             trawlix::EffectivePort(parts.service, parts.port), parts.path, "", "", parts.service}};
        // A site list of one entry built from the URL's own lowered host, ip, effective port and
        // path must count the URL as inside that site.
        check(trawlix::IsHomeSiteURL(parts.service, parts.host, parts.ip, parts.port, parts.path + parts.file, sites));
        std::string again;
        // Whatever ParseURL accepts, IsValidURL must accept with the same DoCGI.
        check(trawlix::IsValidURL(url, again, doCgi));
    }
    // A site entry with empty host and ip never matches a URL with empty host and ip, whether or
    // not the parse succeeded.
    check(!trawlix::IsHomeSiteURL(parts.service, "", "", parts.port, parts.path, {{"", "", "80", "", "", "", "http://"}}));

    // Preset values let the checks below see that a failed parse leaves Host and IP untouched;
    // Port is not checked on failure.
    trawlix::ProxyHostEntry proxy{"h", "i", "p"};
    std::string proxyMessage;
    const std::uint16_t proxyAnswer = trawlix::ParseProxyHost(url, proxy, proxyMessage);
    check(proxyAnswer == 0 || proxyAnswer == 1001 || proxyAnswer == 1015 || proxyAnswer == 1016
          || proxyAnswer == 1017);
    if (proxyAnswer == 0) {
        check(proxy.Host.empty() != proxy.IP.empty());
        // Unlike a URL's port, a proxy's port may not be empty.
        check(portInRange(proxy.Port, false));
    } else {
        check(proxy.Host == "h" && proxy.IP == "i");
    }
    return 0;
}
