/*
 * Checks the Base64 encoder and decoder as a pair: known plain and encoded pairs both ways, the
 * Basic credential form, round trips over every byte value, and how decoding treats a wrong length
 * and characters outside the alphabet. DecodeBase64 answers with a bool, writes its result into an
 * output argument and fills a message on failure.
 */
#include "trawlix/engine/text/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace trawlix {
namespace {

TEST(Base64, StandardVectorsBothWays)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto &[plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(EncodeBase64(plain), encoded);
        // The output starts as "unset" so that the empty pair proves decoding really writes an
        // empty string rather than leaving the old text.
        std::string decoded = "unset";
        std::string message;
        EXPECT_TRUE(DecodeBase64(encoded, decoded, message));
        EXPECT_EQ(decoded, plain);
    }
}

TEST(Base64, BasicCredentials)
{
    EXPECT_EQ(EncodeBasicCredentials("Aladdin", "open sesame"), "QWgmTVQrizupeAZnTFYvy4DjXS==");
    EXPECT_EQ(EncodeBasicCredentials("user", ""), "dXNlcjo=");
    EXPECT_EQ(EncodeBasicCredentials("", ""), "Og==");
}

TEST(Base64, EveryByteValueComesBack)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Lengths 256, 255 and 254 leave remainders 1, 0 and 2 modulo 3, so the encodings end in two,
    // no and one padding characters.
    for (std::size_t length : {256u, 255u, 254u}) {
        const std::string plain = all.substr(0, length);
        std::string decoded;
        std::string message;
        ASSERT_TRUE(DecodeBase64(EncodeBase64(plain), decoded, message));
        EXPECT_EQ(decoded, plain);
    }
}

TEST(Base64, WrongLengthLeavesOutputAndGivesTheBoxText)
{
    // A failed decode must leave the output exactly as it was.
    std::string output = "kept";
    std::string message;
    EXPECT_FALSE(DecodeBase64("Zm9vY", output, message));
    EXPECT_EQ(output, "kept");
    EXPECT_EQ(message,
              "The input string for decoding is an incorrect length (must be a multiple of 4)\r\n"
              "String length is 5");
}

TEST(Base64, CharactersOutsideTheAlphabetCountAsZeroBits)
{
    // Every byte value as input: decoding stays within its table and gives zero bits for
    // characters that are not in the alphabet.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::string decoded;
    std::string message;
    ASSERT_TRUE(DecodeBase64(all, decoded, message));
    // 256 characters make 64 groups of four, each decoding to 3 bytes, so 192 bytes come out
    // although most inputs are outside the alphabet.
    EXPECT_EQ(decoded.size(), 192u);

    ASSERT_TRUE(DecodeBase64(std::string("\x80\xff!~", 4), decoded, message));
    EXPECT_EQ(decoded, std::string(3, '\0'));
    // The second group holds two characters outside the alphabet and two padding characters, so it
    // adds a single zero byte after the first group's three.
    ASSERT_TRUE(DecodeBase64("Zm9v\xe9\xe9==", decoded, message));
    EXPECT_EQ(decoded, std::string("foo\0", 4));
}

} // namespace
} // namespace trawlix
