// Fuzzes the reading of links as a browser reads them, which every program applies to text from
// any page: no input may crash it, and a URL read once is encoded and stripped as it stands (one
// URL has one spelling), a relative one keeps nothing that a request line cannot carry, and a path
// loses all its dot segments at once.

#include "suite/text/url_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string decoded = suite::decodeCharacterReferences(input);
    if (decoded.size() > input.size() * 4 + 4) // no reference is shorter than a quarter of its bytes
        std::abort();
    std::string url = suite::urlAsBrowserReads(input);
    if (suite::percentEncodeForRequest(suite::stripUrlBlanks(url)) != url)
        std::abort();
    // A path without its dot segments keeps its first "/" and has none left to remove.
    std::string path = "/" + input.substr(0, input.find_first_of("?#"));
    suite::removeDotSegments(path);
    std::string again = path;
    suite::removeDotSegments(again);
    if (path.empty() || path.front() != '/' || again != path)
        std::abort();
    // A page's charset changes only the reading of bytes above 127.
    const bool ascii = std::all_of(input.begin(), input.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && suite::readPageUrl(input, suite::PageCharset::Windows1252)
                     != suite::readPageUrl(input, suite::PageCharset::Unknown))
        std::abort();
    // The authority stays as written; what follows it must be fit for a request line.
    if (url.find("//") != std::string::npos)
        return 0;
    for (unsigned char c : url) {
        if (c < 0x20 || c > 0x7E)
            std::abort();
    }
    return 0;
}
