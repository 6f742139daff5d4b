#pragma once
// Splitting URLs into the parts the link test works with, parsing proxy entries and the
// home-site test. Pure text work: every problem is an answer code with a fixed message.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

// Answer codes of ParseURL, ParseHTTPURL and ParseProxyHost. 0 means the URL may be fetched.
struct UrlCode {
    static constexpr std::uint16_t Ok = 0;
    static constexpr std::uint16_t Empty = 1001;
    static constexpr std::uint16_t NoScheme = 1002;
    static constexpr std::uint16_t MisformedScheme = 1003;
    static constexpr std::uint16_t Ftp = 1004;
    static constexpr std::uint16_t Gopher = 1005;
    static constexpr std::uint16_t Mailto = 1006;
    static constexpr std::uint16_t News = 1007;
    static constexpr std::uint16_t Nntp = 1008;
    static constexpr std::uint16_t Telnet = 1009;
    static constexpr std::uint16_t Wais = 1010;
    static constexpr std::uint16_t File = 1011;
    static constexpr std::uint16_t Prospero = 1012;
    static constexpr std::uint16_t NothingAfterScheme = 1013;
    static constexpr std::uint16_t NoHost = 1014;
    static constexpr std::uint16_t PortNotNumeric = 1015;
    static constexpr std::uint16_t BadHost = 1016;
    static constexpr std::uint16_t BadIPAddress = 1017;
    static constexpr std::uint16_t CgiScript = 1018;
    // A scheme outside the table (tel:, data:, javascript:, ...): never fetched.
    static constexpr std::uint16_t OtherScheme = 1019;
};

// Scheme codes answered by GetURLScheme.
struct SchemeCode {
    static constexpr int None = 0;
    static constexpr int Misformed = 1;
    static constexpr int Ftp = 2;
    static constexpr int Http = 3;
    static constexpr int Gopher = 4;
    static constexpr int Mailto = 5;
    static constexpr int News = 6;
    static constexpr int Nntp = 7;
    static constexpr int Telnet = 8;
    static constexpr int Wais = 9;
    static constexpr int File = 10;
    static constexpr int Prospero = 11;
};

// The parts of a URL; every part is empty when absent.
struct UrlParts {
    std::string service; // scheme with its slashes, lower-cased ("http://"); "????" when unknown
    std::string host;    // host name as written; empty when the URL names a dotted address
    std::string ip;      // the dotted address written in the URL, never a looked-up one
    std::string port;    // text after the host's colon; empty means DefaultPort(service)
    std::string path;    // from the first "/" after the host up to the file; "/" at least
    std::string file;    // last segment holding a ".", followed by the query
    std::string name;    // the name anchor, after the "#"

    bool operator==(const UrlParts &) const = default;
};

// Splits url into parts. Answers 0 when it is an http URL the test may fetch, else 1001 to
// 1019 with message set (see UrlCode). A URL that names a scheme outside the table answers
// 1019 with the scheme as its service and a message naming it. doCgi is the test's DoCGI setting: when false, a URL
// that looks like a script answers 1018. All outputs are cleared first.
std::uint16_t ParseURL(std::string_view url, UrlParts &parts, std::string &message, bool doCgi);

// Answers the scheme code (SchemeCode). For codes 2 to 11 service is the scheme, lower-cased,
// with its slashes where it needs them, and rest the text after it; for 0 and 1 neither is set.
int GetURLScheme(std::string_view url, std::string &service, std::string &rest);

// The scheme a URL begins with, by the URL standard's form of a scheme (a letter, then letters,
// digits, "+", "-" or "."), lower-cased with its colon ("tel:"); empty when the text before the
// first ":" is not a scheme, or there is no ":".
std::string NamedScheme(std::string_view url);

// Parses what follows "http://". Answers 0 or 1013 to 1018; fills every part but service.
std::uint16_t ParseHTTPURL(std::string_view rest, UrlParts &parts, std::string &message,
                           bool doCgi);

// Answers true when host is a dotted address of four parts, each ASCII digits below 256; then
// ip receives the address and host becomes empty. On false both may be left partly moved.
bool ParseIPAddress(std::string &host, std::string &ip);

// A proxy server or a host reached without the proxy (Options dialog).
struct ProxyHostEntry {
    std::string Host; // host name; empty when the entry is a dotted address
    std::string IP;   // dotted address; empty for a name until it is looked up
    std::string Port; // port text; "80" when the entry gives none

    bool operator==(const ProxyHostEntry &) const = default;
};

// Parses a proxy entry "name[:port]". Answers 0, or 1001, 1015, 1016 or 1017 with message set.
// On failure Host and IP are left as they were; Port holds whatever the port step found.
std::uint16_t ParseProxyHost(std::string_view entry, ProxyHostEntry &proxy, std::string &message);

// The port a URL of this service reaches when it names none: "443" for https, "80" for http and
// shttp (which stays plain HTTP).
std::string_view DefaultPort(std::string_view service);

// True for the service fetched over TLS ("https://", lower case as ParseURL gives it).
bool IsSecureService(std::string_view service);

// The port a URL reaches: its own, else its service's default.
std::string EffectivePort(std::string_view service, std::string_view port);

// True when a URL of urlService on urlPort reaches the server of a starting URL of siteService
// on sitePort (ports as EffectivePort gives them): the same kind of connection (TLS or plain) on
// the same port, or both on their services' default ports, so that http://host and
// https://host are one site.
bool SameSitePort(std::string_view urlService, std::string_view urlPort,
                  std::string_view siteService, std::string_view sitePort);

// True when ParseURL answers 0; else false with ParseURL's message.
bool IsValidURL(std::string_view url, std::string &message, bool doCgi);

// One starting URL of the run.
struct HomeSiteEntry {
    std::string Host;     // host name in lower case; empty for a dotted address
    std::string IP;       // the dotted address, or the one found for the host
    std::string Port;     // DefaultPort(Service) when the URL names none
    std::string Path;     // path part as ParseURL gives it
    std::string SiteID;   // may be empty
    std::string Password; // plain text, in memory only
    std::string Service;  // the starting URL's service; empty reads as "http://"
};
using HomeSiteList = std::vector<HomeSiteEntry>;

// True when the URL with these parts lies within one of the starting URLs of homeSites. An empty
// port counts as the service's default; the ports compare as SameSitePort does. An empty host or
// an empty address never matches anything.
bool IsHomeSiteURL(std::string_view service, std::string_view host, std::string_view ip,
                   std::string_view port, std::string_view path, const HomeSiteList &homeSites);

} // namespace trawlix
