#pragma once
// A page's text as a browser decodes it before reading its names: by the charset its <meta>
// declares. File names on disk are UTF-8, so a page in ISO-8859-1 naming "l\xE9.jpg" names the file
// "lé.jpg". The labels that a browser reads as Windows-1252 (ISO-8859-1, Latin-1, US-ASCII,
// Windows-1252 and their aliases) are decoded; a page in UTF-8, in another charset or without a
// declaration keeps its bytes.

#include <string>
#include <string_view>

namespace tidyrun {

// The charset the page declares in its first <meta charset> or <meta http-equiv="Content-Type"
// content="...; charset=..."> before <body>, lower case without blanks; empty when none.
std::string declaredCharset(std::string_view page);

// The page in UTF-8 when it declares a charset read as Windows-1252 and holds bytes above 127;
// otherwise unchanged.
std::string decodedByCharset(std::string page);

} // namespace tidyrun
