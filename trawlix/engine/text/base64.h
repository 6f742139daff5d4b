#pragma once
// Base64 (the standard alphabet with "=" fill, no line breaks) for Basic credentials and for
// reading passwords stored in the older encoded form. Each character is one byte.

#include <string>
#include <string_view>

namespace trawlix {

std::string EncodeBase64(std::string_view text);

// The value of an "Authorization: Basic" header: userId, ":" and password, encoded.
std::string EncodeBasicCredentials(std::string_view userId, std::string_view password);

// Decodes groups of four characters into three bytes; "=" in the third place of a group gives
// one byte, in the fourth two. Characters outside the alphabet count as zero bits. An input
// whose length is not a multiple of 4 answers false with the text of the plain box to show
// (OK button only, no title) in message and leaves output unchanged.
bool DecodeBase64(std::string_view encoded, std::string &output, std::string &message);

} // namespace trawlix
