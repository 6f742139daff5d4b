/*
 * Converts bytes to and from standard Base64 text. Encoding packs each three input bytes into a
 * 24-bit group that is read out as four 6-bit indices into the alphabet, with "=" filling out a
 * short last group. Decoding runs the reverse through a 256-entry table built at compile time from
 * the same alphabet. EncodeBasicCredentials only joins its "user:password" text and hands it to
 * EncodeBase64.
 */
#include "trawlix/engine/text/base64.h"

#include <array>
#include <cstdint>

namespace trawlix {

namespace {

// A character's position in this string is its 6-bit value, and the decode table is built from
// this same string, so encoding and decoding stay inverse.
constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of every byte; bytes outside the alphabet (the fill included) count as 0.
constexpr std::array<std::uint8_t, 256> makeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < Alphabet.size(); ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr std::array<std::uint8_t, 256> DecodeTable = makeDecodeTable();

std::uint32_t sextet(char c)
{
    return DecodeTable[static_cast<unsigned char>(c)];
}

} // namespace

std::string EncodeBase64(std::string_view text)
{
    std::string out;
    // Every started three-byte group yields four characters, so 5 input bytes reserve (5+2)/3*4 =
    // 8.
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8
            | static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 2]));
        out += Alphabet[(group >> 18) & 0x3F];
        out += Alphabet[(group >> 12) & 0x3F];
        out += Alphabet[(group >> 6) & 0x3F];
        out += Alphabet[group & 0x3F];
    }
    // left is 0, 1 or 2; missing bytes count as zero bits, e.g. "M" gives group 0x4D0000 and so
    // "TQ==", while "Ma" gives 0x4D6100 and so "TWE=".
    const std::size_t left = text.size() - i;
    if (left > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16;
        if (left == 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
        out += Alphabet[(group >> 18) & 0x3F];
        out += Alphabet[(group >> 12) & 0x3F];
        out += left == 2 ? Alphabet[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeBasicCredentials(std::string_view userId, std::string_view password)
{
    std::string plain;
    plain.reserve(userId.size() + 1 + password.size());
    plain.append(userId).append(":").append(password);
    return EncodeBase64(plain);
}

bool DecodeBase64(std::string_view encoded, std::string &output, std::string &message)
{
    // An empty input passes this check and decodes to an empty output with true.
    if (encoded.size() % 4 != 0) {
        message = "The input string for decoding is an incorrect length (must be a multiple of 4)"
                  "\r\nString length is "
            + std::to_string(encoded.size());
        return false;
    }
    std::string out;
    out.reserve(encoded.size() / 4 * 3);
    for (std::size_t i = 0; i < encoded.size(); i += 4) {
        // An "=" counts as zero bits here, so "TWE=" builds group 0x4D6100.
        const std::uint32_t group = sextet(encoded[i]) << 18 | sextet(encoded[i + 1]) << 12
            | sextet(encoded[i + 2]) << 6 | sextet(encoded[i + 3]);
        out += static_cast<char>((group >> 16) & 0xFF);
        // The checks look only at this group's third and fourth characters, so "TWE=" gives "M",
        // then "a", and stops before a third byte.
        if (encoded[i + 2] == '=')
            continue;
        out += static_cast<char>((group >> 8) & 0xFF);
        if (encoded[i + 3] == '=')
            continue;
        out += static_cast<char>(group & 0xFF);
    }
    output = std::move(out);
    return true;
}

} // namespace trawlix
