// A page's charset as a browser decides it: the labels it knows, the charset parameter of a
// Content-Type, the order of byte-order mark, reply and meta, and the Windows-1252 decoding.

#include "suite/text/page_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using suite::PageCharset;

TEST(PageCharset, LabelsReadAsTheTwoKinds)
{
    const struct {
        const char *label;
        PageCharset expected;
    } cases[] = {
        {"utf-8", PageCharset::Utf8},
        {"UTF8", PageCharset::Utf8},
        {" unicode-1-1-utf-8\t", PageCharset::Utf8},
        {"ISO-8859-1", PageCharset::Windows1252},
        {"latin1", PageCharset::Windows1252},
        {"  Windows-1252 ", PageCharset::Windows1252},
        {"iso_8859-1:1987", PageCharset::Windows1252},
        {"US-ASCII", PageCharset::Windows1252},
        {"ascii", PageCharset::Windows1252},
        {"csASCII", PageCharset::Windows1252},
        {"us", PageCharset::Windows1252},
        {"x-cp1252", PageCharset::Windows1252},
        // Kinds the suite does not read, and what is no label at all.
        {"koi8-r", PageCharset::Unknown},
        {"iso-8859-15", PageCharset::Unknown},
        {"utf-16", PageCharset::Unknown},
        {"latin-1", PageCharset::Unknown},
        {"iso- 8859-1", PageCharset::Unknown},
        {"", PageCharset::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::charsetByLabel(c.label), c.expected) << '"' << c.label << '"';
}

TEST(PageCharset, CharsetParameterOfAContentType)
{
    const struct {
        const char *contentType;
        const char *expected;
    } cases[] = {
        {"text/html; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/html;charset=\"windows-1252\"", "windows-1252"},
        {"text/html; CHARSET = 'latin1' ; x=y", "latin1"},
        {"text/html; charset=utf-8; level=1", "utf-8"},
        {"text/html; charset=utf-8 trailing", "utf-8"},
        // A "charset" without '=' after it is passed over for the next.
        {"text/html; charsets; charset=latin1", "latin1"},
        // None, an open quote, an empty value.
        {"text/html", ""},
        {"text/html; charset=\"latin1", ""},
        {"text/html; charset=", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::charsetParameter(c.contentType), c.expected) << c.contentType;
}

TEST(PageCharset, ByteOrderMarkThenReplyThenMeta)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string latin1Meta = "<meta charset=\"latin1\">";
    const struct {
        const char *what;
        std::string contentType;
        std::string page;
        PageCharset expected;
    } cases[] = {
        {"mark before reply", "text/html; charset=iso-8859-1", bom + latin1Meta, PageCharset::Utf8},
        {"reply before meta", "text/html; charset=utf-8", latin1Meta, PageCharset::Utf8},
        {"reply of another kind", "text/html; charset=koi8-r", latin1Meta, PageCharset::Windows1252},
        {"no reply", "", latin1Meta, PageCharset::Windows1252},
        {"http-equiv", "text/html",
         "<META HTTP-EQUIV=\" content-type\" CONTENT=\"text/html; charset=windows-1252\">",
         PageCharset::Windows1252},
        {"a meta of another kind is passed over", "",
         "<meta charset=\"x-klingon\"><meta charset=\"utf-8\">", PageCharset::Utf8},
        {"http-equiv of another name", "",
         "<meta http-equiv=\"refresh\" content=\"0; charset=latin1\">", PageCharset::Unknown},
        {"a meta in a comment is none", "", "<!-- <meta charset=\"latin1\"> -->", PageCharset::Unknown},
        {"said nowhere", "text/html", "<html><body>caf\xE9</body></html>", PageCharset::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::charsetOfPage(c.contentType, c.page), c.expected) << c.what;
}

// A browser looks at the first 1024 bytes for a meta; past them, a meta still counts while the
// head lasts, and not once the body has begun.
TEST(PageCharset, HowFarTheMetaIsLookedFor)
{
    const std::string meta = "<meta charset=\"iso-8859-1\">";
    const std::string longHead = "<html><head><title>T</title><script>" + std::string(1100, ' ') + "</script>";
    const std::string longText(1100, 'x');
    const struct {
        const char *what;
        std::string page;
        PageCharset expected;
    } cases[] = {
        {"in the head, past 1024 bytes", longHead + "<link rel=\"icon\" href=\"i.ico\">" + meta,
         PageCharset::Windows1252},
        {"after the body's first tag, within 1024 bytes", "<p>x</p>" + meta, PageCharset::Windows1252},
        {"after the head's end, past 1024 bytes", longHead + "</head>" + meta, PageCharset::Unknown},
        {"after a body tag, past 1024 bytes", longHead + "<img src=\"a.gif\">" + meta, PageCharset::Unknown},
        {"after text, past 1024 bytes", longHead + "caf\xE9" + meta, PageCharset::Unknown},
        {"after the body began within 1024 bytes", "<body><p>" + longText + "</p>" + meta,
         PageCharset::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::charsetOfPage("", c.page), c.expected) << c.what;
}

TEST(PageCharset, Windows1252ReadInUtf8)
{
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"plain/caf.html", "plain/caf.html"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},
        {"\xA0", "\xC2\xA0"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x9F\x8C", "\xC5\xB8\xC5\x92"},
        {"\x99", "\xE2\x84\xA2"},
        // Bytes Windows-1252 has no character for stay the C1 control of their value.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::windows1252ToUtf8(c.bytes), c.expected) << c.bytes;
}

} // namespace
