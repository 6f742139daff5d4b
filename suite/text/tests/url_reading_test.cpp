// Links as a browser reads them: each table row is an attribute value as a page writes it and
// what a browser makes of it.

#include "suite/text/url_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char *written;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.written << '"'; }

class CharacterReferences : public ::testing::TestWithParam<Case> {};

TEST_P(CharacterReferences, DecodeAsInAnAttributeValue)
{
    EXPECT_EQ(suite::decodeCharacterReferences(GetParam().written), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CharacterReferences,
    ::testing::Values(
        // Text without references, and '&' that starts none, stay as written.
        Case{"plain/page.html", "plain/page.html"}, Case{"a & b", "a & b"}, Case{"&", "&"},
        Case{"x&", "x&"}, Case{"&;", "&;"}, Case{"&#;", "&#;"}, Case{"&#x;", "&#x;"},
        Case{"&#xg;", "&#xg;"}, Case{"&nosuchname;", "&nosuchname;"},
        Case{"%20and%26", "%20and%26"},
        // Named, with ';'; case matters.
        Case{"fish&amp;chips.html", "fish&chips.html"}, Case{"&AMP;", "&"},
        Case{"&Amp;", "&Amp;"}, Case{"&eacute;t&eacute;", "\xc3\xa9t\xc3\xa9"},
        Case{"&NotEqualTilde;", "\xe2\x89\x82\xcc\xb8"}, // two code points
        Case{"&lt;&gt;&quot;&apos;", "<>\"'"},
        // Decimal and hex, with or without ';'.
        Case{"fish&#38;chips", "fish&chips"}, Case{"num&#45;ent.gif", "num-ent.gif"},
        Case{"&#x26;&#X26;", "&&"}, Case{"&#38x", "&x"}, Case{"&#0038;", "&"},
        Case{"&#233;", "\xc3\xa9"}, Case{"&#x1F600;", "\xf0\x9f\x98\x80"},
        // Numbers that name no character, and the Windows-1252 range.
        Case{"&#0;", "\xef\xbf\xbd"}, Case{"&#xD800;", "\xef\xbf\xbd"},
        Case{"&#x110000;", "\xef\xbf\xbd"}, Case{"&#99999999999999999999;", "\xef\xbf\xbd"},
        Case{"&#128;", "\xe2\x82\xac"}, Case{"&#x81;", "\xc2\x81"},
        Case{"&#159;", "\xc5\xb8"}, Case{"&#x9F;", "\xc5\xb8"}, Case{"&#160;", "\xc2\xa0"},
        // A number past 64 bits stays past Unicode: it never wraps round to a character.
        Case{"&#18446744073709551681;", "\xef\xbf\xbd"},
        Case{"&#x10000000000000041;", "\xef\xbf\xbd"},
        // Legacy names without ';': decoded, except before '=' or a letter or digit.
        Case{"page.php?a=1&amp;b=2", "page.php?a=1&b=2"}, Case{"?a=1&amp=2", "?a=1&amp=2"},
        Case{"?x=&copy=3", "?x=&copy=3"}, Case{"&copy2", "&copy2"}, Case{"&copy.", "\xc2\xa9."},
        Case{"&amp", "&"}, Case{"&ampx;", "&ampx;"}, Case{"&notit;", "&notit;"}, Case{"&not;it", "\xc2\xacit"},
        Case{"&notin;", "\xe2\x88\x89"}));

// Between tags a legacy name without ';' is decoded whatever follows it; everything else reads as
// in an attribute value.
TEST(CharacterReferencesInText, DecodeLegacyNamesBeforeLettersAndEquals)
{
    const Case cases[] = {
        {"?a=1&amp=2", "?a=1&=2"}, {"&copy2", "\xc2\xa9" "2"}, {"&notit;", "\xc2\xacit;"},
        {"&notin;", "\xe2\x88\x89"}, {"&ampx;", "&x;"}, {"&nosuchname;", "&nosuchname;"},
        {"&#38x&lt;", "&x<"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(suite::decodeTextCharacterReferences(c.written), c.expected) << c.written;
}

class BrowserUrl : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserUrl, IsWhatTheBrowserRequests)
{
    std::string once = suite::urlAsBrowserReads(GetParam().written);
    EXPECT_EQ(once, GetParam().expected);
    // One URL has one spelling: encoding it again changes nothing.
    EXPECT_EQ(suite::percentEncodeForRequest(suite::stripUrlBlanks(once)), once);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserUrl,
    ::testing::Values(
        // What needs nothing stays as written, '%' included.
        Case{"http://site.test/a/b.html?x=1#top", "http://site.test/a/b.html?x=1#top"},
        Case{"two%20words.html", "two%20words.html"}, Case{"100%.html", "100%.html"},
        Case{"", ""}, Case{"mailto:someone@site.test", "mailto:someone@site.test"},
        // Blanks: trimmed at the ends, encoded inside; tabs and line breaks dropped.
        Case{"two words.html", "two%20words.html"}, Case{"  page.html \t\r\n", "page.html"},
        Case{"new\nline.html", "newline.html"}, Case{"new\r\n  line.html", "new%20%20line.html"},
        Case{"\x01page\x7f", "page%7F"}, Case{"a\x02" "b", "a%02b"},
        // References decoded first.
        Case{"fish&amp;chips.html", "fish&chips.html"},
        Case{"page.php?a=1&amp;b=2", "page.php?a=1&b=2"},
        Case{"a&#32;b.html", "a%20b.html"}, Case{"&#9;x&#10;y", "xy"},
        Case{"caf&eacute;.html", "caf%C3%A9.html"}, Case{"caf\xe9.html", "caf%E9.html"},
        // The path's set, the query's and the fragment's.
        Case{"/a\"b<c>d`e{f}g", "/a%22b%3Cc%3Ed%60e%7Bf%7Dg"},
        Case{"/p?q='x' `y` {z}", "/p?q=%27x%27%20`y`%20{z}"},
        Case{"/p#f 'g' `h`", "/p#f%20'g'%20%60h%60"},
        Case{"/p?a#b?c#d", "/p?a#b?c#d"},
        Case{"ftp://site.test/a b?c'd", "ftp://site.test/a%20b?c%27d"},
        Case{"foo://site.test/p?c'd", "foo://site.test/p?c'd"},
        // The scheme and authority stay as written.
        Case{"http://user:pw@site.test:8080/x y", "http://user:pw@site.test:8080/x%20y"},
        Case{"//site.test/a b", "//site.test/a%20b"},
        // A path without "//" keeps its blanks; its query is a query.
        Case{"mailto:a b@site.test?subject=hi there", "mailto:a b@site.test?subject=hi%20there"},
        Case{"javascript:go(\"x\")", "javascript:go(\"x\")"}));

// A link on a page of a legacy charset: its path and name anchor go out in UTF-8, its query in
// the page's own bytes, as a browser sends them.
TEST(PageUrl, PathInUtf8AndQueryInThePagesBytes)
{
    using suite::PageCharset;
    const struct {
        PageCharset charset;
        const char *written;
        const char *requested;
    } cases[] = {
        {PageCharset::Windows1252, "caf\xe9.html", "caf%C3%A9.html"},
        {PageCharset::Windows1252, "/\x80/\x9f.html", "/%E2%82%AC/%C5%B8.html"},
        {PageCharset::Windows1252, "s.html?q=caf\xe9&amp;r=\x80#caf\xe9", "s.html?q=caf%E9&r=%80#caf%C3%A9"},
        {PageCharset::Windows1252, "http://h.test/\xe9?\xe9", "http://h.test/%C3%A9?%E9"},
        {PageCharset::Windows1252, " caf&eacute;\xe9.html\t", "caf%C3%A9%C3%A9.html"},
        {PageCharset::Windows1252, "#\xe9?\xe9", "#%C3%A9?%C3%A9"},
        {PageCharset::Windows1252, "plain.html?q=1", "plain.html?q=1"},
        // A UTF-8 page, or one whose charset is not known, is taken byte for byte.
        {PageCharset::Utf8, "caf\xc3\xa9.html?q=\xc3\xa9", "caf%C3%A9.html?q=%C3%A9"},
        {PageCharset::Unknown, "caf\xe9.html", "caf%E9.html"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(suite::percentEncodeForRequest(suite::readPageUrl(c.written, c.charset)),
                  c.requested)
            << c.written;
    }
}

// A path without its "." and ".." segments, as a browser requests it.
TEST(DotSegments, RemovedAsABrowserRemovesThem)
{
    const Case cases[] = {
        {"/a/b/c.html", "/a/b/c.html"}, {"/", "/"}, {"/a/./b/../c.html", "/a/c.html"},
        // A dot segment at the end leaves its folder with its "/".
        {"/a/b/..", "/a/"}, {"/a/b/.", "/a/b/"}, {"/a/..", "/"}, {"/.", "/"},
        // Never above "/".
        {"/../../x", "/x"}, {"/..", "/"},
        // "%2e" in either case is a dot; other names with dots are names.
        {"/a/%2e%2E/b", "/b"}, {"/a/.%2e", "/"}, {"/a/%2e./b", "/b"}, {"/a/%2E/b", "/a/b"},
        {"/a/..b/.c/x%2e%2e/...", "/a/..b/.c/x%2e%2e/..."},
        // An empty segment is a segment.
        {"/a//../b", "/a/b"}, {"//x", "//x"},
    };
    for (const Case &c : cases) {
        std::string path = c.written;
        suite::removeDotSegments(path);
        EXPECT_EQ(path, c.expected) << c.written;
    }
}

} // namespace
