// Fuzzes Base64: every input survives a round trip, and any text decodes without reading
// outside the decoder's table.

#include "trawlix/engine/text/base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborting makes the fuzzer record any broken property as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The 64 encoding characters plus the '=' pad; every encoded character must be one of these.
constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);

    const std::string encoded = trawlix::EncodeBase64(input);
    // Each started group of 3 bytes gives 4 characters, e.g. 4 bytes give (4 + 2) / 3 * 4 = 8.
    check(encoded.size() == (size + 2) / 3 * 4);
    check(encoded.find_first_not_of(Alphabet) == std::string::npos);
    std::string decoded;
    std::string message;
    check(trawlix::DecodeBase64(encoded, decoded, message));
    check(decoded == input);

    const std::size_t split = size / 2;
    // The two halves decode back as first half, ":", second half.
    const std::string credentials =
        trawlix::EncodeBasicCredentials(input.substr(0, split), input.substr(split));
    check(trawlix::DecodeBase64(credentials, decoded, message));
    check(decoded == input.substr(0, split) + ":" + input.substr(split));

    // Arbitrary text as encoded input.
    std::string output = "kept";
    // A length that is not a multiple of 4 must fail, leave the output as it was and name the
    // length, e.g. 5 bytes end the message with "String length is 5".
    if (size % 4 != 0) {
        check(!trawlix::DecodeBase64(input, output, message));
        check(output == "kept");
        check(message.ends_with("String length is " + std::to_string(size)));
    } else {
        check(trawlix::DecodeBase64(input, output, message));
        // Otherwise any text decodes, and each 4 characters give 1 to 3 bytes: 8 give 2 to 6.
        check(output.size() <= size / 4 * 3 && output.size() >= size / 4);
    }
    return 0;
}
