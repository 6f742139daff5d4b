#pragma once
// Tag classification and attribute values of the HTML scanner. Pure text work on tag texts as
// the parse window gives them: from "<" up to and including the first ">", each run of CR, LF
// and TAB outside quoted values already folded into one blank (inside one they stay as
// written, and count as blanks only at the value's ends).

#include <string>
#include <string_view>

namespace trawlix {

// The kind of a tag, by the leading characters of its text (compared ignoring case). A pattern
// written with ">" matches only the tag without attributes, one written with a blank only the
// tag with attributes.
enum TagCode : int {
    EndOfDocument = -1, // no tag left: handed to the structure checks at the end
    TagOther = 0,
    TagHtml = 1,          // <html> or <html ...>
    TagHtmlEnd = 2,       // </html>
    TagHead = 3,          // <head> or <head ...>
    TagHeadEnd = 4,       // </head>
    TagBody = 5,          // <body>
    TagBodyAttr = 6,      // <body ...>
    TagBodyEnd = 7,       // </body>
    TagAnchor = 8,        // <a ...>
    TagImage = 9,         // <img ...>
    TagMap = 10,          // <map ...>
    TagArea = 11,         // <area ...>
    TagComment = 12,      // <!--
    TagDoctype = 13,      // <!doctype
    TagBase = 14,         // <base ...>
    TagLink = 15,         // <link ...>
    TagFrame = 16,        // <frame>
    TagFrameAttr = 17,    // <frame ...>
    TagTitle = 18,        // <title>
    TagFrameset = 19,     // <frameset>
    TagFramesetAttr = 20, // <frameset ...>
    TagFramesetEnd = 21,  // </frameset>
    TagIframe = 22,       // <iframe>
    TagIframeAttr = 23,   // <iframe ...>
    TagMeta = 24,         // <meta ...>
    TagObject = 25,       // <object ...>
    TagEmbed = 26,        // <embed ...>
    TagTooShort = 27      // "<>"
};

TagCode ClassifyTag(std::string_view tagText);

// Problem codes of GetAttributeValue; 0 means the value (possibly empty: attribute absent) is
// sound.
struct AttributeCode {
    static constexpr int Ok = 0;
    static constexpr int MissingEquals = 3005;       // "<name> is missing the '=' sign"
    static constexpr int MissingOpeningQuote = 3006; // a double quote inside an unquoted value
    static constexpr int MissingClosingQuote = 3007; // quoted value runs to the end of the tag
    static constexpr int Unquoted = 3008;            // value kept, a warning only
    static constexpr int Empty = 3009;               // "<name> does not contain anything"
};

// Finds the attribute `name` (lower case, such as "href") in tagText and gives its value.
// Answers 0 with an empty value when the attribute is absent, 0 with the value when it is sound,
// or a problem code with its message (the name first). Only 3008 keeps a value. The last
// character of tagText stands for its ">", whatever it is; nothing beyond the text is read.
// A value in single quotes is read like one in double quotes. The name must stand whole: "src"
// does not match "srcset", but a name followed by a quote, "/" or ">" is still that attribute.
int GetAttributeValue(std::string_view name, std::string_view tagText, std::string &value,
                      std::string &message);

// The last step of GetAttributeValue for a value written in quotes (`quoted`, without them):
// blanks at its ends dropped, Empty with its message when nothing is left.
int QuotedAttributeValue(std::string_view name, std::string_view quoted, std::string &value,
                         std::string &message);

// Whether GetAttributeValue reads `c` as part of an attribute name: "src" followed by one of
// these is another attribute (srcset, src-x). Anything else ends the name: "=", a blank, a
// quote, "/" or ">".
inline bool ContinuesAttributeName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == ':';
}

// True when `name` is present in tagText, whatever its value or problem.
inline bool AttributeFound(int code, const std::string &value)
{
    return code != AttributeCode::Ok || !value.empty();
}

// The target of a refresh: in content, the text after the first "url" (ignoring case) that is
// followed by optional blanks, "=" and optional blanks, up to a double quote or ">". A target
// written in quotes is taken without them. False when no target begins; target may be empty.
bool GetRefreshTarget(std::string_view content, std::string &target);

} // namespace trawlix
