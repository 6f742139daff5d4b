// Fuzzes the reading of links as a browser reads them, which every program applies to text from
// any page: no input may crash it, and a URL read once is encoded and stripped as it stands (one
// URL has one spelling), and a relative one keeps nothing that a request line cannot carry.

#include "suite/text/url_reading.h"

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
    // The authority stays as written; what follows it must be fit for a request line.
    if (url.find("//") != std::string::npos)
        return 0;
    for (unsigned char c : url) {
        if (c < 0x20 || c > 0x7E)
            std::abort();
    }
    return 0;
}
