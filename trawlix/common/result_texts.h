#pragma once
// The fixed words stored beside a URL's or a page problem's result code: the URL parser's
// messages, the endings of the attribute problems (after the attribute's name) and the words of
// the engine's own codes. The engine and its text modules store these and the list of stored
// codes (StoredResultCodes) gives these, so the two cannot drift apart. Socket errors are listed
// there from their own source.

#include <string_view>

namespace trawlix::ResultTexts {

// URL parsing (1001-1019).
inline constexpr std::string_view UrlEmpty = "The URL is empty"; // 1001
inline constexpr std::string_view NoScheme = "Scheme (such as http:) not found in URL"; // 1002
inline constexpr std::string_view MisformedScheme =
    "Scheme (such as http:) misformed in URL (possibly missing '/')"; // 1003
inline constexpr std::string_view CantCheckFtp = "Can't check 'ftp:' - not supported"; // 1004
inline constexpr std::string_view CantCheckGopher = "Can't check 'gopher:' - not supported"; // 1005
inline constexpr std::string_view CantCheckMailto = "Can't check 'mailto:' - not supported"; // 1006
inline constexpr std::string_view CantCheckNews = "Can't check 'news:' - not supported"; // 1007
inline constexpr std::string_view CantCheckNntp = "Can't check 'nntp:' - not supported"; // 1008
inline constexpr std::string_view CantCheckTelnet = "Can't check 'telnet:' - not supported"; // 1009
inline constexpr std::string_view CantCheckWais = "Can't check 'wais:' - not supported"; // 1010
inline constexpr std::string_view CantCheckFile = "Can't check 'file:' - not supported"; // 1011
inline constexpr std::string_view CantCheckProspero = "Can't check 'prospero:' - not supported"; // 1012
inline constexpr std::string_view NothingAfterScheme = "This URL is empty"; // 1013
inline constexpr std::string_view NoHost = "No host was found in URL"; // 1014
inline constexpr std::string_view PortNotNumeric = "The port number in this URL is not numeric"; // 1015
inline constexpr std::string_view BadHost = "The host string in this URL is bad"; // 1016
inline constexpr std::string_view BadIPAddress = "The form of the IP address in this URL is bad"; // 1017
inline constexpr std::string_view CgiScript = "This is probably a 'cgi' script URL"; // 1018
// 1019: a scheme outside the table, named between these two ("Can't check 'tel:' - not supported").
inline constexpr std::string_view CantCheckOpening = "Can't check '";
inline constexpr std::string_view CantCheckClosing = "' - not supported";

// Attribute problems (3005-3009), each after the attribute's name ("href is missing the '=' sign").
inline constexpr std::string_view MissingEquals = " is missing the '=' sign"; // 3005
inline constexpr std::string_view MissingOpeningQuote = " is missing the opening quote"; // 3006
inline constexpr std::string_view MissingClosingQuote = " is missing the closing quote"; // 3007
inline constexpr std::string_view Unquoted = " is missing opening and closing quote"; // 3008
inline constexpr std::string_view EmptyValue = " does not contain anything"; // 3009

// The engine's own codes.
inline constexpr std::string_view CannotConnect = "Cannot connect to host"; // 2001
inline constexpr std::string_view NoResponse = "No response from host";     // 2002
inline constexpr std::string_view NotIdentified =
    "Can't identify response from server or no data returned"; // 2003
inline constexpr std::string_view BadStatusLine =
    "Apparent invalid HTTP Header returned - test manually"; // 2003
inline constexpr std::string_view OldStyleReply = "Appears to be HTTP/0.9 response - test manually"; // 2004
inline constexpr std::string_view Skipped = "URL skipped as selected in test configuration";        // 2005
inline constexpr std::string_view RobotsExcluded = "URL excluded by 'robots.txt' file for this site"; // 2006
inline constexpr std::string_view NotHomeSite = "Not a 'home' site URL'";                          // 2007
inline constexpr std::string_view BadRedirect =
    "Invalid '301 or 302 Document Moved' response from server"; // 2008
inline constexpr std::string_view AnchorNotFound = "Document found, but name anchor not found"; // 3001
inline constexpr std::string_view TagNotEnded = "End of document without finding end of tag"; // 3002
inline constexpr std::string_view TagTooLong =
    "Over 2500 characters scanned without finding end of tag";                                  // 3002
inline constexpr std::string_view Garbage = "Non-printable garbage characters found in document"; // 3003
inline constexpr std::string_view OnlyHash = "HREF contains only a '#' without a 'name' reference"; // 3009
inline constexpr std::string_view AnchorWithoutTarget = "Anchor does not contain an 'href' or a 'name'"; // 3011
inline constexpr std::string_view IncompleteBase = "Complete URL required, including 'http://'"; // 3012
inline constexpr std::string_view BadBase = "Bad URL: "; // 3012, followed by what is wrong with it

} // namespace trawlix::ResultTexts
