#pragma once
// Small helpers over byte text: case folding and digit tests of ASCII letters and digits only,
// so that a byte above 127 is never changed and never taken for a letter or a digit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix::bytetext {

inline char toLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char toUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A byte below a blank (the control characters; bytes above 127 are not below a blank).
inline bool isBelowBlank(char c)
{
    return static_cast<unsigned char>(c) < 0x20;
}

inline std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = toLower(c);
    return out;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i]))
            return false;
    }
    return true;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Position of the first occurrence of needle in haystack, compared ignoring case; npos if none.
inline std::size_t findIgnoringCase(std::string_view haystack, std::string_view needle,
                                    std::size_t from = 0)
{
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        if (equalsIgnoringCase(haystack.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

// Parses text made of ASCII digits only (at least one). The value saturates at limit + 1 so that
// any length of digits is safe; the caller compares it with its own bound (limit must be below
// the largest 64-bit value).
inline bool parseDigits(std::string_view text, std::uint64_t limit, std::uint64_t &value)
{
    if (text.empty())
        return false;
    constexpr std::uint64_t growLimit = (UINT64_MAX - 9) / 10;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!isDigit(c))
            return false;
        if (v <= limit)
            v = v > growLimit ? UINT64_MAX : v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = v > limit ? limit + 1 : v;
    return true;
}

inline std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace trawlix::bytetext
