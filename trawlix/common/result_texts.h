#pragma once
// The fixed words stored beside a URL's or a page problem's result code. The engine stores
// these and the help page's table of codes lists these, so the two cannot drift apart. Texts
// that come from elsewhere (URL parsing, attribute problems, socket errors) are listed there
// from their own sources.

#include <string_view>

namespace trawlix::ResultTexts {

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
