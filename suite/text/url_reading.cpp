#include "suite/text/url_reading.h"

namespace suite {

std::string decodeCharacterReferences(std::string_view text) { return std::string(text); }
std::string stripUrlBlanks(std::string_view text) { return std::string(text); }
std::string percentEncodeForRequest(std::string_view url) { return std::string(url); }

std::string urlAsBrowserReads(std::string_view attributeValue)
{
    return percentEncodeForRequest(stripUrlBlanks(decodeCharacterReferences(attributeValue)));
}

} // namespace suite
