#include "suite/text/html_tokenizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <string>
#include <utility>
#include <vector>

using namespace suite::html;

namespace {

// One line per token: kind, then what the token carries.
//   "text" / "raw" / "rcdata" / "script" / "plain" for text kinds, with the text;
//   "<name a=v b>" for start tags ('/' before '>' when self-closing, '!' after a duplicate's
//   name), "</name>" end tags, "!--data" comments, "!doctype name", "cdata data"; a trailing
//   " open" when the page ended inside the token.
std::string describe(const Token &token, std::string_view page)
{
    std::string out;
    switch (token.kind) {
    case TokenKind::Text: {
        static const char *Kinds[] = {"text", "raw", "rcdata", "script", "plain"};
        out = std::string(Kinds[static_cast<int>(token.textKind)]) + " " +
              std::string(token.content.in(page));
        break;
    }
    case TokenKind::StartTag:
    case TokenKind::EndTag:
        out = token.kind == TokenKind::StartTag ? "<" : "</";
        out += token.name;
        for (const Attribute &a : token.attributes) {
            out += " " + a.name + (a.duplicate ? "!" : "");
            if (a.hasValue)
                out += "=" + a.value;
        }
        out += token.selfClosing ? "/>" : ">";
        break;
    case TokenKind::Comment:
        out = "!--" + std::string(token.content.in(page));
        break;
    case TokenKind::Doctype:
        out = "!doctype " + token.name;
        break;
    case TokenKind::CData:
        out = "cdata " + std::string(token.content.in(page));
        break;
    }
    if (!token.closed)
        out += " open";
    return out;
}

// Tokens tile the page: each begins where the last ended, none is empty, the last ends at the
// page's end, and every inner range lies within its token.
void expectTiles(std::string_view page, const std::vector<Token> &tokens)
{
    std::size_t at = 0;
    for (const Token &token : tokens) {
        ASSERT_EQ(token.range.begin, at) << page;
        ASSERT_LT(token.range.begin, token.range.end) << page;
        ASSERT_LE(token.range.begin, token.content.begin) << page;
        ASSERT_LE(token.content.begin, token.content.end) << page;
        ASSERT_LE(token.content.end, token.range.end) << page;
        for (const Attribute &a : token.attributes) {
            ASSERT_LE(token.range.begin, a.nameRange.begin) << page;
            ASSERT_LT(a.nameRange.begin, a.nameRange.end) << page;
            ASSERT_LE(a.nameRange.end, a.valueRange.begin) << page;
            ASSERT_LE(a.valueRange.begin, a.valueRange.end) << page;
            ASSERT_LE(a.valueRange.end, token.range.end) << page;
        }
        at = token.range.end;
    }
    ASSERT_EQ(at, page.size()) << page;
}

std::vector<std::string> describeAll(std::string_view page, TokenizerOptions options = {})
{
    std::vector<Token> tokens = tokenize(page, options);
    expectTiles(page, tokens);
    std::vector<std::string> lines;
    for (const Token &token : tokens)
        lines.push_back(describe(token, page));
    return lines;
}

struct Shape {
    const char *page;
    std::vector<std::string> tokens;
};

} // namespace

TEST(HtmlTokenizer, ReadsEachShapeAsABrowserDoes)
{
    const Shape shapes[] = {
        // Tags: quoted '>' in both quote kinds; unquoted, empty and missing values.
        {R"(<img alt="Home > Shop" src="missing.gif">)", {"<img alt=Home > Shop src=missing.gif>"}},
        {"<a title='x>y' href='a>b.html'>t</a>",
         {"<a title=x>y href=a>b.html>", "text t", "</a>"}},
        {"<A HREF=x.html Class=\"\" checked data-x=>",
         {"<a href=x.html class= checked data-x=>"}},
        {"<br/><br / ><img src=a/>", {"<br/>", "<br>", "<img src=a/>"}},
        {"<a href=\"x\"title=y>", {"<a href=x title=y>"}},
        {"<a =b c\"d>", {"<a =b c\"d>"}},
        {"<a/b>", {"<a b>"}},
        // Duplicates are flagged; the first one counts.
        {"<a href=1 HREF=2 x href=3>", {"<a href=1 href!=2 x href!=3>"}},
        // References in values by the attribute rules.
        {"<a href=\"?a=1&amp;b=2&copy=3&eacute;&#x41;\">",
         {"<a href=?a=1&b=2&copy=3\xC3\xA9" "A>"}},
        // Text: a '<' that starts no markup stays text.
        {"a<1 b< c<", {"text a<1 b< c<"}},
        {"x</", {"text x</"}},
        {"a</>b", {"text a", "!--", "text b"}},
        // Every comment form.
        {"<!--c--><!----><!--><!---><!--a--!>b",
         {"!--c", "!--", "!--", "!--", "!--a", "text b"}},
        {"<!-- a -- b --->", {"!-- a -- b -"}},
        {"<!--<!-- x --!-->", {"!--<!-- x --!"}},
        {"<?php echo 1 ?>x", {"!--?php echo 1 ?", "text x"}},
        {"</ a><!x y>", {"!-- a", "!--x y"}},
        {"<!DOCTYPE html><!doctype HTML PUBLIC \"x>\"",
         {"!doctype html", "!doctype html", "text \""}},
        // Open at the page's end.
        {"<!-- a --", {"!-- a  open"}},
        {"<!--", {"!-- open"}},
        {"<a href=\"x", {"<a href=x> open"}},
        {"x<b", {"text x", "<b> open"}},
        // Raw text kinds end only at their own end tag, in any case.
        {"<script>document.write(\"<a href=\\\"x.html\\\">\")</SCRIPT>x",
         {"<script>", "script document.write(\"<a href=\\\"x.html\\\">\")", "</script>",
          "text x"}},
        {"<style>a>b{}</styles></style >", {"<style>", "raw a>b{}</styles>", "</style>"}},
        {"<textarea><a href=x>&amp;</Textarea/>",
         {"<textarea>", "rcdata <a href=x>&amp;", "</textarea/>"}},
        {"<title>a<!--b--></title>", {"<title>", "rcdata a<!--b-->", "</title>"}},
        {"<xmp><b></xmp><iframe><b></iframe><noembed><b></noembed><noframes><b></noframes>",
         {"<xmp>", "raw <b>", "</xmp>", "<iframe>", "raw <b>", "</iframe>", "<noembed>",
          "raw <b>", "</noembed>", "<noframes>", "raw <b>", "</noframes>"}},
        {"<noscript><a></noscript>", {"<noscript>", "raw <a>", "</noscript>"}},
        {"<script>x</script", {"<script>", "script x</script"}},
        {"<plaintext><a></plaintext>", {"<plaintext>", "plain <a></plaintext>"}},
        // Script escapes: "<!--" then "<script>" hides "</script>" until "-->" or
        // "</script>" leaves the double escape.
        {"<script><!-- document.write('<script></script>') --></script>",
         {"<script>", "script <!-- document.write('<script></script>') -->", "</script>"}},
        {"<script><!--<script></script></script>x",
         {"<script>", "script <!--<script></script>", "</script>", "text x"}},
        {"<script><!-- a </script>x", {"<script>", "script <!-- a ", "</script>", "text x"}},
        {"<script><!--><script></script>", {"<script>", "script <!--><script>", "</script>"}},
        // CDATA in svg and math; elsewhere a bogus comment.
        {"<svg><![CDATA[a<b]]></svg>", {"<svg>", "cdata a<b", "</svg>"}},
        {"<![CDATA[a<b]]>", {"!--[CDATA[a<b]]"}},
        {"<math><![CDATA[x", {"<math>", "cdata x open"}},
        {"<svg><p><![CDATA[x]]>", {"<svg>", "<p>", "!--[CDATA[x]]"}},
        {"<svg></svg><![CDATA[x]]>", {"<svg>", "</svg>", "!--[CDATA[x]]"}},
        // Inside svg, style is an ordinary element; in its integration points HTML returns.
        {"<svg><style><a></style></svg>", {"<svg>", "<style>", "<a>", "</style>", "</svg>"}},
        {"<svg><desc><style><a></style></desc><![CDATA[x]]></svg>",
         {"<svg>", "<desc>", "<style>", "raw <a>", "</style>", "</desc>", "cdata x", "</svg>"}},
        // Right inside an integration point CDATA still counts, and an end tag there closes
        // the svg element it names.
        {"<svg><title><![CDATA[x]]><b><![CDATA[y]]></b></svg>",
         {"<svg>", "<title>", "cdata x", "<b>", "!--[CDATA[y]]", "</b>", "</svg>"}},
        {"<svg><g><title></g><script><a></script>",
         {"<svg>", "<g>", "<title>", "</g>", "<script>", "<a>", "</script>"}},
        {"<math><mi><style><a></style></mi><annotation-xml encoding=TEXT/HTML><title>t</title>",
         {"<math>", "<mi>", "<style>", "raw <a>", "</style>", "</mi>",
          "<annotation-xml encoding=TEXT/HTML>", "<title>", "rcdata t", "</title>"}},
        // A font tag leaves svg only with one of its three old attributes.
        {"<svg><font size=2><style>a</style>",
         {"<svg>", "<font size=2>", "<style>", "raw a", "</style>"}},
        {"<svg><font x=2><style>a</style>",
         {"<svg>", "<font x=2>", "<style>", "text a", "</style>"}},
        // A select ignores the tags of raw text, but a textarea closes it.
        {"<select><style><a></style><textarea><a>",
         {"<select>", "<style>", "<a>", "</style>", "<textarea>", "rcdata <a>"}},
        // Inside a table, the table's tags close it too; elsewhere they are ignored.
        {"<table><tr><td><select><td><style><a>",
         {"<table>", "<tr>", "<td>", "<select>", "<td>", "<style>", "raw <a>"}},
        {"<table><tr><td><select></td><style><a>",
         {"<table>", "<tr>", "<td>", "<select>", "</td>", "<style>", "raw <a>"}},
        {"<select><td></td><style><a>", {"<select>", "<td>", "</td>", "<style>", "<a>"}},
        {"<table></table><select><td><style><a>",
         {"<table>", "</table>", "<select>", "<td>", "<style>", "<a>"}},
    };
    for (const Shape &shape : shapes)
        EXPECT_EQ(describeAll(shape.page), shape.tokens) << shape.page;
}

// The edges of the script states and of the svg and math integration points, each where one
// step off would read the rest of the page another way.
TEST(HtmlTokenizer, ScriptEscapesAndIntegrationPointsKeepTheirEdges)
{
    const Shape shapes[] = {
        // Only "<script" followed by a blank, '/' or '>' enters the double escape: after
        // "<scripts" or "<script-x" the first "</script>" ends the script.
        {"<script><!--<scripts></script>x",
         {"<script>", "script <!--<scripts>", "</script>", "text x"}},
        {"<script><!--<script-x></script>x",
         {"<script>", "script <!--<script-x>", "</script>", "text x"}},
        {"<script><!--<SCRIPT/></script></script>x",
         {"<script>", "script <!--<SCRIPT/></script>", "</script>", "text x"}},
        {"<script><!--<script\n></script></script>x",
         {"<script>", "script <!--<script\n></script>", "</script>", "text x"}},
        {"<script><!--<script\f></script></script>x",
         {"<script>", "script <!--<script\f></script>", "</script>", "text x"}},
        // "-->" in the double escape leaves both escapes: a "<script>" after it is plain text
        // and the next "</script>" ends the script.
        {"<script><!--<script>--><script></script>x",
         {"<script>", "script <!--<script>--><script>", "</script>", "text x"}},
        {"<script><!--<script>---></script>x",
         {"<script>", "script <!--<script>--->", "</script>", "text x"}},
        // Each script begins unescaped, whatever state the one before it ended in.
        {"<script><!--</script><script><script></script>x",
         {"<script>", "script <!--", "</script>", "<script>", "script <script>", "</script>",
          "text x"}},
        // In mi, mo, mn, ms and mtext, mglyph and malignmark are math elements, not HTML: CDATA
        // counts after them and style is an ordinary element.
        {"<math><mi><mglyph><style><a></style></mglyph><malignmark><![CDATA[x]]>",
         {"<math>", "<mi>", "<mglyph>", "<style>", "<a>", "</style>", "</mglyph>",
          "<malignmark>", "cdata x"}},
        {"<math><mtext><malignmark><style><a></style>",
         {"<math>", "<mtext>", "<malignmark>", "<style>", "<a>", "</style>"}},
        // A tag that leaves svg or math pops only down to the integration point it stands in.
        {"<svg><desc><svg><p></p><![CDATA[x]]></desc><style><a></style>",
         {"<svg>", "<desc>", "<svg>", "<p>", "</p>", "cdata x", "</desc>", "<style>", "<a>",
          "</style>"}},
        {"<math><mi><svg><p></p><![CDATA[y]]></mi><style><a></style>",
         {"<math>", "<mi>", "<svg>", "<p>", "</p>", "cdata y", "</mi>", "<style>", "<a>",
          "</style>"}},
        // An end tag inside svg that names an HTML element open around it closes the svg with
        // it (so style after it is raw text again), where a browser finds that element: in
        // scope for a special element's end tag, past no special element for any other. A p a
        // block has closed, an li the next li has closed, and the end tags of body and html
        // close nothing.
        {"<p><svg></p><style><a></style>", {"<p>", "<svg>", "</p>", "<style>", "raw <a>", "</style>"}},
        {"<div><svg><g></div><style><a></style>",
         {"<div>", "<svg>", "<g>", "</div>", "<style>", "raw <a>", "</style>"}},
        {"<span><svg></span><style><a></style>",
         {"<span>", "<svg>", "</span>", "<style>", "raw <a>", "</style>"}},
        {"<table><tr><td><svg></td><style><a></style>",
         {"<table>", "<tr>", "<td>", "<svg>", "</td>", "<style>", "raw <a>", "</style>"}},
        {"<ul><li><svg><li><style><a></style>",
         {"<ul>", "<li>", "<svg>", "<li>", "<style>", "raw <a>", "</style>"}},
        {"<p>x<div><svg></p><style><a></style>",
         {"<p>", "text x", "<div>", "<svg>", "</p>", "<style>", "<a>", "</style>"}},
        {"<p><button><svg></p><style><a></style>",
         {"<p>", "<button>", "<svg>", "</p>", "<style>", "<a>", "</style>"}},
        {"<p><svg><desc><svg></p><style><a></style>",
         {"<p>", "<svg>", "<desc>", "<svg>", "</p>", "<style>", "<a>", "</style>"}},
        {"<desc><p><svg></desc><style><a></style>",
         {"<desc>", "<p>", "<svg>", "</desc>", "<style>", "<a>", "</style>"}},
        {"<ul><li><div><li><svg></li><style><a></style>",
         {"<ul>", "<li>", "<div>", "<li>", "<svg>", "</li>", "<style>", "raw <a>", "</style>"}},
        {"<body><svg></body><style><a></style>",
         {"<body>", "<svg>", "</body>", "<style>", "<a>", "</style>"}},
    };
    for (const Shape &shape : shapes)
        EXPECT_EQ(describeAll(shape.page), shape.tokens) << shape.page;
}

TEST(HtmlTokenizer, NoscriptIsMarkupWithoutScripting)
{
    EXPECT_EQ(describeAll("<noscript><a></noscript>", {.scripting = false}),
              (std::vector<std::string>{"<noscript>", "<a>", "</noscript>"}));
}

// The ranges a program rewrites by: each attribute's name and value as written, inside quotes.
TEST(HtmlTokenizer, GivesEachAttributeItsRangesAsWritten)
{
    const std::string page = "x<A HREF='a>b' c d = e f=\"\" g=&amp;>";
    std::vector<Token> tokens = tokenize(page);
    ASSERT_EQ(tokens.size(), 2u);
    const Token &tag = tokens[1];
    EXPECT_EQ(tag.range.in(page), page.substr(1));
    EXPECT_EQ(tag.content.in(page), "A");
    struct Expected {
        std::string_view name, value, nameWritten, valueWritten;
        char quote;
        bool hasValue;
    };
    const Expected expected[] = {
        {"href", "a>b", "HREF", "a>b", '\'', true}, {"c", "", "c", "", 0, false},
        {"d", "e", "d", "e", 0, true},               {"f", "", "f", "", '"', true},
        {"g", "&", "g", "&amp;", 0, true},
    };
    ASSERT_EQ(tag.attributes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Attribute &a = tag.attributes[i];
        EXPECT_EQ(a.name, expected[i].name);
        EXPECT_EQ(a.value, expected[i].value);
        EXPECT_EQ(a.nameRange.in(page), expected[i].nameWritten);
        EXPECT_EQ(a.valueRange.in(page), expected[i].valueWritten) << a.name;
        EXPECT_EQ(a.quote, expected[i].quote) << a.name;
        EXPECT_EQ(a.hasValue, expected[i].hasValue) << a.name;
    }
    // A value left out sits at the end of its name; a quoted one right inside its quotes.
    EXPECT_EQ(tag.attributes[1].valueRange.begin, tag.attributes[1].nameRange.end);
    EXPECT_EQ(page[tag.attributes[3].valueRange.begin - 1], '"');
    EXPECT_EQ(findAttribute(tag, "d"), &tag.attributes[2]);
    EXPECT_EQ(findAttribute(tag, "D"), nullptr);
}

// One Token reused for a whole page keeps nothing of the tag before.
TEST(HtmlTokenizer, ReusedTokenCarriesNothingOver)
{
    const std::string page = "<a href=x b=\"y\"/><!--c--><p>";
    Tokenizer tokenizer(page);
    Token token;
    ASSERT_TRUE(tokenizer.next(token));
    EXPECT_TRUE(token.selfClosing);
    EXPECT_EQ(token.attributes.size(), 2u);
    ASSERT_TRUE(tokenizer.next(token));
    EXPECT_EQ(token.kind, TokenKind::Comment);
    EXPECT_TRUE(token.attributes.empty());
    EXPECT_TRUE(token.name.empty());
    ASSERT_TRUE(tokenizer.next(token));
    EXPECT_EQ(token.name, "p");
    EXPECT_FALSE(token.selfClosing);
    EXPECT_TRUE(token.attributes.empty());
    EXPECT_EQ(tokenizer.position(), page.size());
    EXPECT_FALSE(tokenizer.next(token));
    EXPECT_TRUE(tokenize("").empty());
}

// Attributes of earlier tags, long (held on the heap) or short, leave nothing in later ones.
TEST(HtmlTokenizer, ReusedTokenTakesNoTextFromEarlierAttributes)
{
    const std::string longValue(40, 'v');
    const std::string longName = "data-" + std::string(30, 'n');
    const std::string page = "<a href=\"" + longValue + "\" " + longName + "=1 c>" +
                             "<b x=y " + longName + ">" + "<i>" + "<p q=\"" + longValue +
                             "!\" r s=\"&amp;\">" + "<u k>";
    const std::vector<std::vector<std::pair<std::string, std::string>>> expected = {
        {{"href", longValue}, {longName, "1"}, {"c", ""}},
        {{"x", "y"}, {longName, ""}},
        {},
        {{"q", longValue + "!"}, {"r", ""}, {"s", "&"}},
        {{"k", ""}},
    };
    Tokenizer tokenizer(page);
    Token token;
    for (const auto &attributes : expected) {
        ASSERT_TRUE(tokenizer.next(token));
        ASSERT_EQ(token.kind, TokenKind::StartTag);
        std::vector<std::pair<std::string, std::string>> read;
        for (const Attribute &attribute : token.attributes) {
            read.emplace_back(attribute.name, attribute.value);
            EXPECT_EQ(attribute.nameRange.in(page), attribute.name);
        }
        EXPECT_EQ(read, attributes) << token.name;
    }
    EXPECT_FALSE(tokenizer.next(token));
}

// Duplicates are found however many attributes a tag has.
TEST(HtmlTokenizer, FlagsDuplicatesAmongManyAttributes)
{
    std::string page = "<a";
    for (int i = 0; i < 40; ++i)
        page += " n" + std::to_string(i);
    page += " N0 n35 n40>";
    std::vector<Token> tokens = tokenize(page);
    ASSERT_EQ(tokens.size(), 1u);
    const std::vector<Attribute> &attributes = tokens[0].attributes;
    ASSERT_EQ(attributes.size(), 43u);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_FALSE(attributes[i].duplicate) << i;
    EXPECT_TRUE(attributes[40].duplicate);
    EXPECT_TRUE(attributes[41].duplicate);
    EXPECT_FALSE(attributes[42].duplicate);
}

namespace {

// The tokens of a page read in views that move on as a reader with bounded memory moves them:
// each view drops what lies before the token that waits and takes `step` more bytes of the page.
// Adjacent runs of text of one kind are joined (a run may come in pieces); every token is
// checked to begin where the last one ended, in the page as a whole.
std::vector<std::string> describeInPieces(std::string_view page, std::size_t step)
{
    std::size_t offset = 0; // where the view begins in the page
    std::size_t end = std::min(step, page.size());
    std::string_view view = page.substr(0, end);
    Tokenizer tokenizer(view);
    tokenizer.continueIn(view, 0, end == page.size());
    std::vector<std::string> lines;
    std::size_t at = 0;
    bool lastWasText = false;
    TextKind lastKind = TextKind::Data;
    Token token;
    for (;;) {
        if (tokenizer.next(token)) {
            EXPECT_EQ(offset + token.range.begin, at) << page;
            EXPECT_LT(token.range.begin, token.range.end) << page;
            at = offset + token.range.end;
            const bool text = token.kind == TokenKind::Text;
            if (text && lastWasText && token.textKind == lastKind)
                lines.back() += std::string(token.content.in(view));
            else
                lines.push_back(describe(token, view));
            lastWasText = text;
            lastKind = token.textKind;
            continue;
        }
        if (!tokenizer.wantsMore())
            break;
        EXPECT_LT(end, page.size()) << "wants more at the page's end";
        const std::size_t dropped = tokenizer.position();
        offset += dropped;
        end = std::min(page.size(), end + step);
        view = page.substr(offset, end - offset);
        tokenizer.continueIn(view, dropped, end == page.size());
    }
    EXPECT_EQ(at, page.size()) << page;
    return lines;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A page read in pieces gives the tokens it gives read whole, wherever the pieces end: inside a
// tag or a quoted value, between "<" and what follows it, in a comment's dashes, in each of the
// script states, in a CDATA section, a title, plaintext, and in a token left open at the end.
TEST(HtmlTokenizer, ReadsAPageInPiecesAsWhole)
{
    std::vector<std::string> pages = {
        "<!DOCTYPE html><html><head><title>A &amp; B</title>"
        "<style>p>a{}</style  ><script>if (a<b) document.write('<a href=x>'); <!-- x "
        "<script>1</script> y --> </script><script><!--<script>--></script>z"
        "<meta http-equiv=refresh content='0; url=next.html'></head><body>"
        "<p title=\"a > b\" class='c\"d'>text < 1 a<>b <a href=\"#top\">x</a><!-- a -- b --!>"
        "<!----><!--><?php x ?></ x><![CDATA[q]]><svg><![CDATA[a<b]]><desc><style>s</style>"
        "</desc></svg><math><mi><mglyph/></mi></math><select><style><a></style></select>"
        "<textarea><b>&lt;</textarea><noscript><a href=n></noscript>"
        "<table><tr><td>" + std::string(300, 'x') + "</td></tr></table>"
        "<a name=\"end\" href='last.html'>last</a></body></html>",
        "<p>text<plaintext><a href=x>all of the rest</plaintext>",
        "<title>" + std::string(200, 't') + "<b>",
        "<a href=\"never closed>" + std::string(100, 'v'),
        "<!-- " + std::string(100, '-') + "-",
        "<script><!--<script>" + std::string(80, 's') + "</script>-",
        "<<<<<<<<<<<</</a</<!<?<!-<!--->",
    };
    for (const char *folder : {WST_TOKENIZER_PAGES, WST_TOKENIZER_CORPUS})
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            pages.push_back(readFile(entry.path()));
    // Pages of random pieces of markup, the same on every run.
    const char *const pieces[] = {
        "<", ">", "</", "/", "<!--", "-->", "--!>", "-", "!", "?", "<!", "<?", "'", "\"", "=",
        " ", "x", "\n", "<script>", "</script>", "<script ", "<!--<script>", "</SCRIPT ", "<style>",
        "</style>", "<title>", "</title>", "<textarea>", "</textarea>", "<plaintext>", "<svg>",
        "</svg>", "<math>", "<mi>", "<desc>", "</desc>", "<![CDATA[", "]]>", "<select>", "<table>",
        "<td>", "<a href=\"", "<a href=x>", "</a>", "<!DOCTYPE html>", "<noscript>", "&amp;"};
    std::mt19937 random(47);
    for (int n = 0; n < 100; ++n) {
        std::string page;
        const std::size_t count = 20 + random() % 80;
        for (std::size_t i = 0; i < count; ++i)
            page += pieces[random() % std::size(pieces)];
        pages.push_back(page);
    }
    for (const std::string &page : pages) {
        const std::vector<std::string> whole = describeAll(page);
        // A token's end may need a look some bytes ahead; views that take fewer bytes than that
        // at a time, and views of every length up to a few times it, are all tried.
        for (std::size_t step = 1; step <= 100; ++step)
            ASSERT_EQ(describeInPieces(page, step), whole) << step << ": " << page;
    }
}
