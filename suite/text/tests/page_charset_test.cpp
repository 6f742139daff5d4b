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

namespace {

// Every encoding a browser knows, by the encoding standard's labels: the two kinds above keep
// their names, the others are found in any case and with blanks at the ends; labels a browser
// does not know name nothing, whatever the system's converter would take.
TEST(PageEncoding, LabelsNameTheEncodingsABrowserKnows)
{
    const struct {
        const char *label;
        const char *expected;
    } cases[] = {
        {"utf8", "UTF-8"},          {"ISO-8859-1", "windows-1252"}, {"us-ascii", "windows-1252"},
        {" Shift_JIS ", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},    {"windows-1251", "windows-1251"},
        {"latin5", "windows-1254"}, {"iso-8859-9", "windows-1254"}, {"GB2312", "GBK"},
        {"euc-kr", "EUC-KR"},       {"koi8-r", "KOI8-R"},         {"utf-16", "UTF-16LE"},
        {"tis-620", "windows-874"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"big5", "Big5"},
        {"utf-7", ""},              {"ebcdic-us", ""},            {"UTF-8//TRANSLIT", ""},
        {"iso-2022-kr", ""},        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::encodingByLabel(c.label), c.expected) << '"' << c.label << '"';
}

// The order a browser decides in: a byte-order mark of any kind, the reply, the meta; a meta
// that names UTF-16 means UTF-8.
TEST(PageEncoding, MarkThenReplyThenMeta)
{
    const std::string sjisMeta = "<meta charset=\"shift_jis\">";
    const struct {
        const char *what;
        std::string contentType;
        std::string page;
        const char *expected;
    } cases[] = {
        {"UTF-16LE mark", "text/html; charset=koi8-r", "\xFF\xFE<\0", "UTF-16LE"},
        {"UTF-16BE mark", "", "\xFE\xFF\0<", "UTF-16BE"},
        {"UTF-8 mark", "", "\xEF\xBB\xBF" + sjisMeta, "UTF-8"},
        {"reply", "text/html; charset=euc-jp", sjisMeta, "EUC-JP"},
        {"meta", "", sjisMeta, "Shift_JIS"},
        {"an unknown meta is passed over", "", "<meta charset=\"x-klingon\">" + sjisMeta, "Shift_JIS"},
        {"meta naming UTF-16", "", "<meta charset=\"utf-16\">", "UTF-8"},
        {"said nowhere", "", "<p>x</p>", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::encodingOfPage(c.contentType, c.page), c.expected) << c.what;
}

TEST(PageEncoding, StylesheetsTakeTheirOwnCharsetElseTheirPages)
{
    const struct {
        const char *what;
        std::string sheet;
        const char *fallback;
        const char *expected;
    } cases[] = {
        {"@charset", "@charset \"koi8-r\";\nb{}", "windows-1252", "KOI8-R"},
        {"mark before @charset", "\xEF\xBB\xBF@charset \"koi8-r\";", "windows-1252", "UTF-8"},
        {"the page's", "b { background: url(x.gif) }", "windows-1252", "windows-1252"},
        {"@charset not at the start", " @charset \"koi8-r\";", "Shift_JIS", "Shift_JIS"},
        {"@charset in single quotes", "@charset 'koi8-r';", "", ""},
        {"@charset of an unknown label", "@charset \"x-klingon\";", "EUC-KR", "EUC-KR"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::encodingOfStylesheet(c.sheet, c.fallback), c.expected) << c.what;
}

TEST(PageEncoding, DecodedToUtf8)
{
    const struct {
        const char *what;
        std::string bytes;
        const char *encoding;
        std::string expected;
    } cases[] = {
        {"UTF-16LE, mark dropped", std::string("\xFF\xFEh\0\xE9\0", 6), "UTF-16LE", "h\xC3\xA9"},
        {"UTF-16BE, mark dropped", std::string("\xFE\xFF\0h\x30\x42", 6), "UTF-16BE", "h\xE3\x81\x82"},
        {"UTF-16 cut short", std::string("a\0b", 3), "UTF-16LE", "a\xEF\xBF\xBD"},
        {"Shift_JIS", "\x89\xE6\x91\x9C.gif", "Shift_JIS", "\xE7\x94\xBB\xE5\x83\x8F.gif"},
        {"windows-1251", "\xF4\xEE\xF2\xEE", "windows-1251", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE"},
        {"windows-1252", "caf\xE9", "windows-1252", "caf\xC3\xA9"},
        {"a byte with no character goes on after U+FFFD", "a\x80z", "Shift_JIS", "a\xEF\xBF\xBDz"},
        {"ISO-2022-JP's shifts", "\x1B$B$\"\x1B(B.gif", "ISO-2022-JP", "\xE3\x81\x82.gif"},
        {"UTF-8 as it stands", "caf\xE9", "UTF-8", "caf\xE9"},
        {"nothing said", "caf\xE9", "", "caf\xE9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suite::decodeToUtf8(c.bytes, c.encoding), c.expected) << c.what;

    // A long text that needs more room than its bytes, and one with many bad bytes, whole.
    std::string long16 = "\xFF\xFE";
    for (int i = 0; i < 50000; ++i)
        long16 += std::string("\x42\x30", 2); // U+3042, three UTF-8 bytes for two
    EXPECT_EQ(suite::decodeToUtf8(long16, "UTF-16LE").size(), 150000u);
    EXPECT_EQ(suite::decodeToUtf8(std::string(20000, '\x80'), "Shift_JIS").size(), 60000u);
}

} // namespace
