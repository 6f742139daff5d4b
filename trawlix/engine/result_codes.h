#pragma once
// The result codes the link test stores besides HTTP statuses and URL-parse codes (UrlCode):
// its own codes for an exchange, a document and an exclusion, and the socket errors it treats
// on their own. Stored codes are decimal text right-aligned in five characters.

#include "trawlix/engine/text/url_parse.h"
#include "trawlix/platform/socket_errors.h"

namespace trawlix::ResultCodes {

inline constexpr int CannotConnect = 2001;    // "Cannot connect to host"
inline constexpr int NoResponse = 2002;       // "No response from host"
inline constexpr int Unrecognisable = 2003;   // the reply is no HTTP reply
inline constexpr int Skipped = 2005;          // a skip URL of the test
inline constexpr int RobotsExcluded = 2006;   // a rule of the site's robots.txt
inline constexpr int BadRedirect = 2008;      // a 301 or 302 without a location
inline constexpr int AnchorNotFound = 3001;   // the document has no such name anchor
inline constexpr int DocumentWarning = 3004;  // a page message of the document itself

// Host lookups that found no address; they are tried once more and stored with the test's own
// texts.
inline constexpr int HostNotFound = SocketErrors::storedLookupCode(SocketErrors::HostNotFound);
inline constexpr int TryAgain = SocketErrors::storedLookupCode(SocketErrors::TryAgain);
inline constexpr int NoDns = SocketErrors::storedLookupCode(SocketErrors::NoData);

// A dropped connection (host unreachable): the user is asked whether to pause.
inline constexpr int DroppedConnection = SocketErrors::storedCode(SocketErrors::HostUnreachable);

// Whether a stored result says the URL's server was never heard from: a host without an address,
// no connection, no reply, a secure handshake or a proxy's tunnel that failed, another socket
// error (every stored socket and lookup code lies past EventStatusBase + 10000).
constexpr bool isUnreached(int code)
{
    return code == CannotConnect || code == NoResponse
           || code > SocketErrors::EventStatusBase + 10000;
}

constexpr bool isLookupFailure(int code)
{
    return code == HostNotFound || code == TryAgain || code == NoDns;
}

// The stored text of a lookup failure.
constexpr const char *lookupFailureText(int code)
{
    return code == NoDns ? "No DNS for host" : "Host not found";
}

// URL-parse codes of schemes the test does not fetch, and of scripts when DoCGI is off: the
// URL is "can't check", not broken.
constexpr bool isCantCheck(int parseCode)
{
    return (parseCode >= UrlCode::Ftp && parseCode <= UrlCode::Prospero) ||
           parseCode == UrlCode::CgiScript || parseCode == UrlCode::OtherScheme;
}

} // namespace trawlix::ResultCodes
