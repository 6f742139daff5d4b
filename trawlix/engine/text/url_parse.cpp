/*
 * Splits link text into the parts a crawler needs, and answers with a numeric code and a message.
 * ParseURL resets its outputs and reads the scheme through GetURLScheme and the SchemeTable;
 * schemes the table lacks are named through NamedScheme. For the three HTTP-family schemes it
 * hands the rest to ParseHTTPURL, which cuts host, port, address, path, file and name in a fixed
 * order. ParseProxyHost reads a proxy entry with the same port and address checks. IsHomeSiteURL
 * decides whether a parsed link belongs to a listed site, treating http and https at their default
 * ports as one server.
 */
#include "trawlix/engine/text/url_parse.h"

#include "trawlix/common/byte_text.h"
#include "trawlix/common/result_texts.h"

#include <array>

namespace trawlix {

namespace {

using namespace bytetext;

// Limits are passed to parseDigits and checked again on the value, so any result above them is
// refused.
constexpr std::uint64_t MaxPort = 65535;
constexpr std::uint64_t MaxAddressPart = 255;

// The HTTP rows leave service, answer and message empty because ParseURL takes its HTTP branch
// before reading them. Other rows give the exact service, text and code that ParseURL passes out.
struct SchemeRow {
    std::string_view scheme;  // lower case, with its colon
    int code;
    bool needsSlashes;
    std::string_view service; // stored by ParseURL for the schemes it does not test
    std::uint16_t answer;
    std::string_view message;
};

// Codes appear once each, except SchemeCode::Http on three rows. rowForCode is never asked for
// Http, because ParseURL handles that code itself.
constexpr std::array<SchemeRow, 12> SchemeTable{{
    {"ftp:", SchemeCode::Ftp, true, "ftp://", UrlCode::Ftp, ResultTexts::CantCheckFtp},
    {"http:", SchemeCode::Http, true, "", UrlCode::Ok, ""},
    {"shttp:", SchemeCode::Http, true, "", UrlCode::Ok, ""},
    {"https:", SchemeCode::Http, true, "", UrlCode::Ok, ""},
    {"gopher:", SchemeCode::Gopher, true, "gopher://", UrlCode::Gopher, ResultTexts::CantCheckGopher},
    {"mailto:", SchemeCode::Mailto, false, "mailto:", UrlCode::Mailto, ResultTexts::CantCheckMailto},
    {"news:", SchemeCode::News, false, "news:", UrlCode::News, ResultTexts::CantCheckNews},
    {"nntp:", SchemeCode::Nntp, true, "nntp:", UrlCode::Nntp, ResultTexts::CantCheckNntp},
    {"telnet:", SchemeCode::Telnet, true, "telnet://", UrlCode::Telnet, ResultTexts::CantCheckTelnet},
    {"wais:", SchemeCode::Wais, true, "wais://", UrlCode::Wais, ResultTexts::CantCheckWais},
    {"file:", SchemeCode::File, true, "file://", UrlCode::File, ResultTexts::CantCheckFile},
    {"prospero:", SchemeCode::Prospero, true, "prospero://", UrlCode::Prospero,
     ResultTexts::CantCheckProspero},
}};

// The text must be lower case and include its colon. The match is exact, so "x-http:" finds
// nothing.
const SchemeRow *findScheme(std::string_view lowerScheme)
{
    for (const SchemeRow &row : SchemeTable) {
        if (row.scheme == lowerScheme)
            return &row;
    }
    return nullptr;
}

const SchemeRow *rowForCode(int code)
{
    for (const SchemeRow &row : SchemeTable) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// Stored as the service when no scheme, or a misformed one, is found.
constexpr std::string_view UnknownService = "????";
constexpr std::size_t FileKeptLimit = 256; // a file part this long goes back into the path

// Only ASCII digits up to 65535 pass. Leading zeros are kept ("080"), while an empty text, a sign,
// a space or an exponent fails.
bool isPortText(std::string_view text)
{
    std::uint64_t value = 0;
    return parseDigits(text, MaxPort, value) && value <= MaxPort;
}

// The search covers the whole path, ignoring case, so "/SpecGifs/" counts as a script.
bool containsCgi(std::string_view path)
{
    return findIgnoringCase(path, "cgi") != std::string_view::npos;
}

// ASCII only, so bytes of a UTF-8 letter fail and the text is not taken for a scheme name.
bool isSchemeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '+' || c == '-'
           || c == '.';
}

} // namespace

std::string NamedScheme(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    const char first = url.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return {};
    for (std::size_t i = 1; i < colon; ++i) {
        if (!isSchemeCharacter(url[i]))
            return {};
    }
    return lower(url.substr(0, colon + 1));
}

int GetURLScheme(std::string_view url, std::string &service, std::string &rest)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return SchemeCode::None;
    const std::string scheme = lower(url.substr(0, colon + 1));
    const SchemeRow *row = findScheme(scheme);
    if (!row)
        return SchemeCode::None;
    std::size_t serviceEnd = colon + 1;
    if (row->needsSlashes) {
        // A colon needing slashes but lacking "//" is Misformed: both "http:/x" and "ftp:x" land
        // here.
        if (url.size() < colon + 3 || url[colon + 1] != '/' || url[colon + 2] != '/')
            return SchemeCode::Misformed;
        serviceEnd = colon + 3;
    }
    service = lower(url.substr(0, serviceEnd));
    rest = std::string(url.substr(serviceEnd));
    return row->code;
}

// Needs at least three dots. The fourth part runs to the end, so a fourth dot lands inside it and
// fails ("10.0.0.1.5"). Each part must be 0 to 255 in ASCII digits, and an empty part fails. On
// success the text moves from host to ip and host is cleared; on failure both are left as they
// were.
bool ParseIPAddress(std::string &host, std::string &ip)
{
    const std::string_view text = host;
    std::size_t dots[3];
    std::size_t from = 0;
    for (std::size_t &dot : dots) {
        dot = text.find('.', from);
        if (dot == std::string_view::npos)
            return false;
        from = dot + 1;
    }
    const std::string_view parts[4] = {
        text.substr(0, dots[0]),
        text.substr(dots[0] + 1, dots[1] - dots[0] - 1),
        text.substr(dots[1] + 1, dots[2] - dots[1] - 1),
        text.substr(dots[2] + 1),
    };
    for (std::string_view part : parts) {
        std::uint64_t value = 0;
        if (!parseDigits(part, MaxAddressPart, value) || value > MaxAddressPart)
            return false;
    }
    ip = host;
    host.clear();
    return true;
}

// The caller must pass parts freshly reset. Fields are set step by step, so a failing step passes
// out what the earlier steps set.
std::uint16_t ParseHTTPURL(std::string_view rest, UrlParts &parts, std::string &message,
                           bool doCgi)
{
    if (rest.empty()) {
        message = ResultTexts::NothingAfterScheme;
        return UrlCode::NothingAfterScheme;
    }

    // The host ends at the first "/", or at a query or name anchor that follows it directly
    // ("http://host?x", "http://host#top"); those then start a path of their own.
    const std::size_t hostEnd = rest.find_first_of("/?#");
    if (hostEnd == 0) {
        message = ResultTexts::NoHost;
        return UrlCode::NoHost;
    }
    if (hostEnd == std::string_view::npos) {
        parts.host = std::string(rest);
        parts.path = "/";
    } else {
        parts.host = std::string(rest.substr(0, hostEnd));
        // A "?" or "#" straight after the host gets a "/" in front: "host?x=1" gives the path
        // "/?x=1".
        parts.path = rest[hostEnd] == '/' ? std::string() : std::string("/");
        parts.path += rest.substr(hostEnd);
    }

    const std::size_t colon = parts.host.find(':');
    if (colon == 0) {
        message = ResultTexts::BadHost;
        return UrlCode::BadHost;
    }
    // The port text is stored before it is checked, so a bad port remains visible in parts.port.
    if (colon != std::string::npos) {
        parts.port = parts.host.substr(colon + 1);
        parts.host.resize(colon);
        if (!isPortText(parts.port)) {
            message = ResultTexts::PortNotNumeric;
            return UrlCode::PortNotNumeric;
        }
    }

    // hostEnd and the colon check leave the host non-empty here. Only a host that starts and ends
    // with a digit is taken for an address, so "www9" stays a name.
    if (isDigit(parts.host.front()) && isDigit(parts.host.back())) {
        if (!ParseIPAddress(parts.host, parts.ip)) {
            message = ResultTexts::BadIPAddress;
            return UrlCode::BadIPAddress;
        }
    }

    // This runs before the anchor and query are split off, so a "cgi" or "?" anywhere after the
    // host counts.
    if (!doCgi && (containsCgi(parts.path) || parts.path.find('?') != std::string::npos)) {
        message = ResultTexts::CgiScript;
        return UrlCode::CgiScript;
    }

    // A "#" after the last "/" starts the name anchor; one before it belongs to the path.
    const std::size_t lastMark = parts.path.find_last_of("#/");
    if (lastMark != std::string::npos && parts.path[lastMark] == '#') {
        parts.name = parts.path.substr(lastMark + 1);
        parts.path.resize(lastMark);
    }

    // The query is cut before the last "/" is sought, so a "/" inside a query does not move the
    // file split.
    const std::size_t query = parts.path.rfind('?');
    if (query != std::string::npos) {
        parts.file = parts.path.substr(query);
        parts.path.resize(query);
    }

    // The path always starts with "/" here, so there is a last one.
    const std::size_t lastSlash = parts.path.rfind('/');
    // Without a dot after the last "/" the last segment stays in the path. "/search?x=1" keeps
    // "/search" and gets the file "?x=1".
    if (lastSlash != std::string::npos
        && parts.path.find('.', lastSlash + 1) != std::string::npos) {
        parts.file.insert(0, parts.path, lastSlash + 1);
        parts.path.resize(lastSlash + 1);
    }

    // The file here may already hold the query ("find.cgi?x=1"), and the limit applies to the
    // joined length.
    if (parts.file.size() >= FileKeptLimit) {
        parts.path += parts.file;
        parts.file.clear();
    }
    return UrlCode::Ok;
}

std::uint16_t ParseURL(std::string_view url, UrlParts &parts, std::string &message, bool doCgi)
{
    // Reset first, so each answer passes out only what this call set.
    parts = UrlParts{};
    message.clear();
    if (url.empty()) {
        message = ResultTexts::UrlEmpty;
        return UrlCode::Empty;
    }

    std::string service;
    std::string rest;
    const int scheme = GetURLScheme(url, service, rest);
    switch (scheme) {
    case SchemeCode::None: {
        // A scheme the table does not list is named, not taken for a missing one: a browser
        // never requests it from the page's server.
        std::string other = NamedScheme(url);
        if (!other.empty()) {
            message.assign(ResultTexts::CantCheckOpening)
                .append(other)
                .append(ResultTexts::CantCheckClosing);
            parts.service = std::move(other);
            return UrlCode::OtherScheme;
        }
        parts.service = UnknownService;
        message = ResultTexts::NoScheme;
        return UrlCode::NoScheme;
    }
    case SchemeCode::Misformed:
        parts.service = UnknownService;
        message = ResultTexts::MisformedScheme;
        return UrlCode::MisformedScheme;
    case SchemeCode::Http:
        parts.service = std::move(service);
        return ParseHTTPURL(rest, parts, message, doCgi);
    default: {
        // GetURLScheme returns only table codes, None or Misformed, so any code reaching here has
        // a row.
        const SchemeRow *row = rowForCode(scheme);
        parts.service = std::string(row->service);
        message = std::string(row->message);
        return row->answer;
    }
    }
}

// Neither proxy nor message is reset. The message changes only on failure, and Host and IP are
// replaced only on success.
std::uint16_t ParseProxyHost(std::string_view entry, ProxyHostEntry &proxy, std::string &message)
{
    if (entry.empty()) {
        message = "The Proxy Host name is empty!!";
        return UrlCode::Empty;
    }

    std::string name;
    const std::size_t colon = entry.find(':');
    if (colon == 0) {
        message = "The Proxy Host name is bad - can't start with a ':'";
        return UrlCode::BadHost;
    }
    if (colon == std::string_view::npos) {
        name = std::string(entry);
        proxy.Port = "80";
    } else {
        name = std::string(entry.substr(0, colon));
        // The port is written before it is checked, and stays written when the address check fails
        // later.
        proxy.Port = std::string(entry.substr(colon + 1));
        if (!isPortText(proxy.Port)) {
            message = "The port number for this Proxy Host is not numeric";
            return UrlCode::PortNotNumeric;
        }
    }

    // Only the last character tells a dotted address from a name.
    if (!isDigit(name.back())) {
        proxy.Host = std::move(name);
        proxy.IP.clear();
        return UrlCode::Ok;
    }
    std::string address;
    // "proxy9" ends in a digit and has no dots, so it fails here as a bad address.
    if (!ParseIPAddress(name, address)) {
        message = "The form of this Proxy Host IP address is bad";
        return UrlCode::BadIPAddress;
    }
    proxy.Host.clear();
    proxy.IP = std::move(address);
    return UrlCode::Ok;
}

bool IsValidURL(std::string_view url, std::string &message, bool doCgi)
{
    UrlParts parts;
    return ParseURL(url, parts, message, doCgi) == UrlCode::Ok;
}

std::string_view DefaultPort(std::string_view service)
{
    return IsSecureService(service) ? "443" : "80";
}

bool IsSecureService(std::string_view service)
{
    return service == "https://";
}

std::string EffectivePort(std::string_view service, std::string_view port)
{
    return std::string(port.empty() ? DefaultPort(service) : port);
}

// With the same security both ports must be equal as text. With differing security, each port must
// be its own scheme's default: http at 80 and https at 443 are one server.
bool SameSitePort(std::string_view urlService, std::string_view urlPort,
                  std::string_view siteService, std::string_view sitePort)
{
    if (IsSecureService(urlService) == IsSecureService(siteService))
        return urlPort == sitePort;
    return urlPort == DefaultPort(urlService) && sitePort == DefaultPort(siteService);
}

// The link's host is lowered, but the entry's host is compared as stored. Path matching is a
// case-insensitive prefix test. An empty host or address never matches, even when an entry's field
// is also empty.
bool IsHomeSiteURL(std::string_view service, std::string_view host, std::string_view ip,
                   std::string_view port, std::string_view path, const HomeSiteList &homeSites)
{
    const std::string urlPort = EffectivePort(service, port);
    const std::string lowerHost = lower(host);
    for (const HomeSiteEntry &site : homeSites) {
        const bool sameAddress = !ip.empty() && ip == site.IP;
        const bool sameHost = !lowerHost.empty() && lowerHost == site.Host;
        if ((sameAddress || sameHost) && SameSitePort(service, urlPort, site.Service, site.Port)
            && startsWithIgnoringCase(path, site.Path))
            return true;
    }
    return false;
}

} // namespace trawlix
