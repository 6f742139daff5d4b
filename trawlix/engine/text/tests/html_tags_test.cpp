/*
 * Tests three text helpers. ClassifyTag maps raw tag text to a tag code by its leading text,
 * ignoring case. GetAttributeValue pulls one named attribute out of a tag and returns a code and
 * message describing malformed syntax. GetRefreshTarget finds the url= target inside a meta
 * refresh content string.
 */
#include "trawlix/engine/text/html_tags.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// The cases show that html, head and a few other names keep one code with or without attributes.
// body, frame, frameset and iframe split into a bare code and an attribute code, while "<title
// id=t>" falls to TagOther. A name that only begins like a known one ("<html5>", "<header>",
// "<abbr>", "<basefont") is TagOther. "<a>" without attributes, "</a>" and a blank after "<" are
// TagOther too, and "<" or "<>" is TagTooShort.
TEST(ClassifyTag, CodesByLeadingText)
{
    const struct {
        const char *tag;
        int code;
    } cases[] = {
        {"<html>", TagHtml},
        {"<HTML>", TagHtml},
        {"<html lang=en>", TagHtml},
        {"<HTML LANG=\"en\">", TagHtml},
        {"<html5>", TagOther},
        {"</html>", TagHtmlEnd},
        {"<head>", TagHead},
        {"<head profile=x>", TagHead},
        {"<HEAD id=h>", TagHead},
        {"<header>", TagOther},
        {"<header class=top>", TagOther},
        {"</HEAD>", TagHeadEnd},
        {"<body>", TagBody},
        {"<Body bgcolor=white>", TagBodyAttr},
        {"</body>", TagBodyEnd},
        {"<a href=x>", TagAnchor},
        {"<abbr>", TagOther},
        {"<a>", TagOther},
        {"< a href=x>", TagOther}, // a blank after "<"
        {"<img src=x>", TagImage},
        {"<map name=m>", TagMap},
        {"<area href=x>", TagArea},
        {"<!-- x -->", TagComment},
        {"<!-->", TagComment},
        {"<!DOCTYPE html>", TagDoctype},
        {"<!doctype>", TagDoctype},
        {"<base href=x>", TagBase},
        {"<basefont size=3>", TagOther},
        {"<link href=x>", TagLink},
        {"<frame>", TagFrame},
        {"<frame src=x>", TagFrameAttr},
        {"<title>", TagTitle},
        {"<title id=t>", TagOther},
        {"<frameset>", TagFrameset},
        {"<FRAMESET rows=2>", TagFramesetAttr},
        {"</frameset>", TagFramesetEnd},
        {"<iframe>", TagIframe},
        {"<iframe src=x>", TagIframeAttr},
        {"<meta http-equiv=refresh>", TagMeta},
        {"<object codebase=x>", TagObject},
        {"<embed src=x>", TagEmbed},
        {"<>", TagTooShort},
        {"<", TagTooShort},
        {"<p>", TagOther},
        {"</a>", TagOther},
    };
    // The tag text labels any mismatch.
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyTag(c.tag), c.code) << c.tag;
}

// Each case gives the attribute name, the tag text, the expected return code, value and message.
// The codes pair with their messages: 3005 missing '=', 3006 missing opening quote, 3007 missing
// closing quote, 3008 missing both quotes, 3009 empty value, and 0 for a good value or an absent
// attribute. Matching ignores case, skips text inside other attributes' quotes, and needs a whole
// name, so "hreflang" and "srcset" are not "href" or "src". Blanks around '=' and inside the
// quotes are dropped. For 3008 the value still comes back, ending at the next blank or ">".
TEST(GetAttributeValue, CodesValuesAndMessages)
{
    const struct {
        const char *name;
        const char *tag;
        int code;
        const char *value;
        const char *message;
    } cases[] = {
        {"href", "<a href=\"page.html\">", 0, "page.html", ""},
        {"href", "<A HREF=\"page.html\">", 0, "page.html", ""},
        {"href", "<a href = \"  spaced.html \">", 0, "spaced.html", ""},
        {"href", "<a href='single.html'>", 0, "single.html", ""},
        {"href", "<a title='x href=no' href='yes'>", 0, "yes", ""},
        {"href", "<a title=\"x href=no\" href=\"yes\">", 0, "yes", ""},
        {"href", "<a name=\"x\">", 0, "", ""},
        {"href", "<a title=\"never closed href=x>", 0, "", ""},
        {"href", "<a hreflang=\"en\" href=\"p.html\">", 0, "p.html", ""},
        {"src", "<img srcset=\"a.png 2x\" src=\"b.png\">", 0, "b.png", ""},
        {"src", "<img srcset=\"a.png 2x\">", 0, "", ""},
        {"src", "<img src-x=\"a\" src=\"b\">", 0, "b", ""},
        // Only name characters make another attribute: a quote or "/" ends the name.
        {"href", "<a href\"x.html\">", 3005, "", "href is missing the '=' sign"},
        {"src", "<img src/>", 3005, "", "src is missing the '=' sign"},
        {"alt", "<img alt=Bob's src=x>", 3008, "Bob's", "alt is missing opening and closing quote"},
        {"src", "<img alt=Bob's src=\"x.gif\">", 0, "x.gif", ""},
        {"href", "<a href>", 3005, "", "href is missing the '=' sign"},
        {"href", "<a href class>", 3005, "", "href is missing the '=' sign"},
        {"href", "<a href=>", 3009, "", "href does not contain anything"},
        {"href", "<a href=   >", 3009, "", "href does not contain anything"},
        {"href", "<a href=\"  \">", 3009, "", "href does not contain anything"},
        {"href", "<a href=''>", 3009, "", "href does not contain anything"},
        // A quoted value keeps the tabs and line breaks inside it, not those at its ends.
        {"href", "<a href=\"\n new\nline.html\t\">", 0, "new\nline.html", ""},
        {"href", "<a href=\"\r\n\">", 3009, "", "href does not contain anything"},
        {"href", "<a href=\"x.html>", 3007, "", "href is missing the closing quote"},
        {"href", "<a href='x.html>", 3007, "", "href is missing the closing quote"},
        {"href", "<a href=x.html\">", 3006, "", "href is missing the opening quote"},
        {"href", "<a href=x.html>", 3008, "x.html", "href is missing opening and closing quote"},
        {"href", "<a href=x.html target=_top>", 3008, "x.html",
         "href is missing opening and closing quote"},
        // A text cut before its ">": the last character stands for it.
        {"name", "<a name=\"top\"", 3007, "", "name is missing the closing quote"},
        {"name", "<a name=top", 3008, "to", "name is missing opening and closing quote"},
        {"name", "<a name", 3005, "", "name is missing the '=' sign"},
        {"name", "", 0, "", ""},
    };
    for (const auto &c : cases) {
        // Both outputs start as "stale" so the test proves every call overwrites them, even with 0
        // and an absent attribute, where both become empty.
        std::string value = "stale";
        std::string message = "stale";
        EXPECT_EQ(GetAttributeValue(c.name, c.tag, value, message), c.code) << c.tag;
        EXPECT_EQ(value, c.value) << c.tag;
        EXPECT_EQ(message, c.message) << c.tag;
    }
}

// Each case gives the content string, whether a target is found, and the expected target. "url" is
// matched in either case with optional blanks before "=". A quote around the target is removed,
// and text after a closing quote is cut ("a.html\"junk" gives "a.html"). An empty unquoted target
// is not found, but an empty quoted one is found with an empty target.
TEST(GetRefreshTarget, TargetOfContent)
{
    const struct {
        const char *content;
        bool found;
        const char *target;
    } cases[] = {
        {"5; URL=next.html", true, "next.html"},
        {"5;url = next.html", true, "next.html"},
        {"0; url='quoted.html'", true, "quoted.html"},
        {"0; url=\"quoted.html\"", true, "quoted.html"},
        {"0; url=a.html\"junk", true, "a.html"},
        {"5; url=", false, ""},
        {"5; url =  ", false, ""},
        {"5; url", false, ""},
        {"5", false, ""},
        // A "url" not followed by "=" is passed over for a later one.
        {"0; curly url=b.html", true, "b.html"},
        {"0; urlx", false, ""},
        {"0; url=''", true, ""},
    };
    for (const auto &c : cases) {
        // Starts as "stale" to show the target is cleared to empty whenever nothing is found.
        std::string target = "stale";
        EXPECT_EQ(GetRefreshTarget(c.content, target), c.found) << c.content;
        EXPECT_EQ(target, c.target) << c.content;
    }
}

} // namespace
} // namespace trawlix
