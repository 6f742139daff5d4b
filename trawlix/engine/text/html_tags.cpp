#include "trawlix/engine/text/html_tags.h"

#include "trawlix/common/byte_text.h"
#include "trawlix/common/result_texts.h"

#include <array>
#include <cstdint>

namespace trawlix {

namespace {

struct TagPattern {
    std::string_view text;
    TagCode code;
};

// Order matters only where one pattern is a prefix of another; none of these is.
constexpr std::array<TagPattern, 28> tagPatterns{{
    {"<html>", TagHtml},
    {"<html ", TagHtml},
    {"</html>", TagHtmlEnd},
    {"<head>", TagHead},
    {"<head ", TagHead},
    {"</head>", TagHeadEnd},
    {"<body>", TagBody},
    {"<body ", TagBodyAttr},
    {"</body>", TagBodyEnd},
    {"<a ", TagAnchor},
    {"<img ", TagImage},
    {"<map ", TagMap},
    {"<area ", TagArea},
    {"<!--", TagComment},
    {"<!doctype", TagDoctype},
    {"<base ", TagBase},
    {"<link ", TagLink},
    {"<frame>", TagFrame},
    {"<frame ", TagFrameAttr},
    {"<title>", TagTitle},
    {"<frameset>", TagFrameset},
    {"<frameset ", TagFramesetAttr},
    {"</frameset>", TagFramesetEnd},
    {"<iframe>", TagIframe},
    {"<iframe ", TagIframeAttr},
    {"<meta ", TagMeta},
    {"<object ", TagObject},
    {"<embed ", TagEmbed},
}};

// The patterns that begin with each character after "<" (lower case): a tag is compared only
// with the few that can match it.
struct PatternGroups {
    std::array<std::uint8_t, 256> first{};
    std::array<std::uint8_t, 256> count{};
    std::array<std::uint8_t, tagPatterns.size()> order{};
};

constexpr PatternGroups patternGroups = [] {
    PatternGroups groups;
    std::size_t next = 0;
    for (int c = 0; c < 256; ++c) {
        groups.first[c] = static_cast<std::uint8_t>(next);
        for (std::size_t k = 0; k < tagPatterns.size(); ++k) {
            if (static_cast<unsigned char>(tagPatterns[k].text[1]) == c)
                groups.order[next++] = static_cast<std::uint8_t>(k);
        }
        groups.count[c] = static_cast<std::uint8_t>(next - groups.first[c]);
    }
    return groups;
}();

bool continuesName(char c)
{
    return ContinuesAttributeName(c);
}

bool isBlankLike(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A quoted value keeps the tabs and line breaks written in it; at its ends they count as blanks.
std::string_view trimBlankLike(std::string_view text)
{
    while (!text.empty() && isBlankLike(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankLike(text.back()))
        text.remove_suffix(1);
    return text;
}


// Position of the first "url" in text at or after from, ignoring case; npos when none.
std::size_t findUrlWord(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i + 3 <= text.size(); ++i) {
        if (bytetext::toLower(text[i]) == 'u' && bytetext::toLower(text[i + 1]) == 'r'
            && bytetext::toLower(text[i + 2]) == 'l')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

TagCode ClassifyTag(std::string_view tagText)
{
    if (tagText.size() < 3)
        return TagTooShort;
    const auto second = static_cast<unsigned char>(bytetext::toLower(tagText[1]));
    const std::size_t first = patternGroups.first[second];
    for (std::size_t k = first; k < first + patternGroups.count[second]; ++k) {
        const TagPattern &pattern = tagPatterns[patternGroups.order[k]];
        if (!bytetext::startsWithIgnoringCase(tagText, pattern.text))
            continue;
        // A comment or doctype needs more than its opening characters.
        if (pattern.code == TagComment && tagText.size() <= 4)
            continue;
        if (pattern.code == TagDoctype && tagText.size() <= 9)
            continue;
        return pattern.code;
    }
    return TagOther;
}

int QuotedAttributeValue(std::string_view name, std::string_view quoted, std::string &value,
                         std::string &message)
{
    quoted = trimBlankLike(quoted);
    if (quoted.empty()) {
        value.clear();
        message.assign(name).append(ResultTexts::EmptyValue);
        return AttributeCode::Empty;
    }
    value.assign(quoted);
    message.clear();
    return AttributeCode::Ok;
}

int GetAttributeValue(std::string_view name, std::string_view tagText, std::string &value,
                      std::string &message)
{
    value.clear();
    message.clear();
    const std::size_t size = tagText.size();
    if (size == 0 || name.empty())
        return AttributeCode::Ok;
    const std::size_t last = size - 1;

    // 1. A blank followed by the name, skipping quoted values on the way. A single quote opens a
    // quoted value only right after "=" (an apostrophe inside an unquoted value is text).
    std::size_t afterName = std::string_view::npos;
    bool afterEquals = false;
    for (std::size_t i = 0; i < size;) {
        const char c = tagText[i];
        if (c == '"' || (c == '\'' && afterEquals)) {
            const std::size_t close = tagText.find(c, i + 1);
            if (close == std::string_view::npos)
                return AttributeCode::Ok;
            i = close + 1;
            afterEquals = false;
            continue;
        }
        if (c == ' ') {
            if (size - i < 1 + name.size())
                return AttributeCode::Ok;
            if (bytetext::startsWithIgnoringCase(tagText.substr(i + 1), name)) {
                const std::size_t end = i + 1 + name.size();
                if (end >= last || !continuesName(tagText[end])) {
                    afterName = end;
                    break;
                }
            }
        } else {
            afterEquals = (c == '=');
        }
        ++i;
    }
    if (afterName == std::string_view::npos)
        return AttributeCode::Ok;

    // 2. Up to the "=".
    std::size_t pos = afterName;
    while (pos < last && tagText[pos] != '=')
        ++pos;
    if (pos >= last) {
        message.assign(name).append(ResultTexts::MissingEquals);
        return AttributeCode::MissingEquals;
    }

    // 3. Past the "=" and the blanks after it.
    ++pos;
    while (pos < last && isBlankLike(tagText[pos]))
        ++pos;
    if (pos >= last) {
        message.assign(name).append(ResultTexts::EmptyValue);
        return AttributeCode::Empty;
    }

    // 4. A quoted value.
    const char first = tagText[pos];
    if (first == '"' || first == '\'') {
        const std::size_t close = tagText.find(first, pos + 1);
        if (close == std::string_view::npos || close >= last) {
            message.assign(name).append(ResultTexts::MissingClosingQuote);
            return AttributeCode::MissingClosingQuote;
        }
        return QuotedAttributeValue(name, tagText.substr(pos + 1, close - pos - 1), value,
                                    message);
    }

    // 5. An unquoted value, up to the next blank or the end of the tag.
    std::size_t end = pos;
    while (end < last && tagText[end] != ' ')
        ++end;
    const std::string_view unquoted = tagText.substr(pos, end - pos);
    if (unquoted.find('"') != std::string_view::npos) {
        message.assign(name).append(ResultTexts::MissingOpeningQuote);
        return AttributeCode::MissingOpeningQuote;
    }
    value.assign(bytetext::trimBlanks(unquoted));
    message.assign(name).append(ResultTexts::Unquoted);
    return AttributeCode::Unquoted;
}

bool GetRefreshTarget(std::string_view content, std::string &target)
{
    target.clear();
    const std::size_t size = content.size();
    // The first "url" followed by "=" counts; a "url" followed by anything else (such as the
    // letters of a target) is passed over in favour of a later one.
    for (std::size_t found = findUrlWord(content, 0); found != std::string_view::npos;
         found = findUrlWord(content, found + 1)) {
        std::size_t pos = found + 3;
        while (pos < size && content[pos] == ' ')
            ++pos;
        if (pos >= size)
            return false;
        if (content[pos] != '=')
            continue;
        ++pos;
        while (pos < size && content[pos] == ' ')
            ++pos;
        if (pos >= size)
            return false;
        std::string_view rest = content.substr(pos);
        if (rest.front() == '\'' || rest.front() == '"') {
            const char quote = rest.front();
            rest.remove_prefix(1);
            rest = rest.substr(0, rest.find(quote));
        }
        target.assign(rest.substr(0, rest.find_first_of("\">")));
        return true;
    }
    return false;
}

} // namespace trawlix
