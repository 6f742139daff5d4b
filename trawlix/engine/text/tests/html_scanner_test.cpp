/*
 * Drives HtmlScanner over in-memory pages and checks what it hands its sink: queued references
 * with their written and resolved URLs, page problems with codes, types and labels, name anchors,
 * titles, counts and display updates. Each Scan bundles a MemoryParseSource, a ParseBuffer reading
 * it, a RecordingScanSink and a ManualClock, opens the buffer and then runs either the full scan
 * (ParseHTMLDocument) or the reduced one (CollectNameAnchors). The cases cover reading as a
 * browser reads (quotes, entities, charsets, bases, schemes), the limits of 2500 scanned and 1275
 * URL characters, failed stores and reads, and results that must not change with where a view of
 * the buffer ends.
 */
#include "trawlix/engine/text/html_scanner.h"

#include "trawlix/engine/text/tests/recording_scan_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace trawlix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Each;
using ::testing::Field;
using ::testing::IsEmpty;

// Keeps every read-error text the buffer shows, so a case can check that a failed read is reported
// exactly once.
class CountingErrorBox : public ParseErrorBox {
public:
    void showReadError(const std::string &text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class ManualClock : public ScanClock {
public:
    // Each read adds step before answering: with step 0 the time stands still at 1000 and the
    // scanner's display throttle lets only its forced updates through, while a step of 60 puts
    // every read past the 50 ms spacing.
    std::int64_t nowMilliseconds() override { return now += step; }
    std::int64_t now = 1000;
    std::int64_t step = 0;
};

const char *const pageURL = "http://example.com/docs/page.html";

// Builds the page under scan from its URL, the content type whose charset the scanner reads, and
// the URL's parts; ParseURL must answer 0 here, else the case fails before any scan.
ScanPage testPage(const char *url = pageURL, const std::string &contentType = "text/html")
{
    ScanPage page;
    page.URL = url;
    page.contentType = contentType;
    std::string message;
    EXPECT_EQ(ParseURL(page.URL, page.parts, message, false), 0);
    return page;
}

// A body inside a frame that draws no structure warning.
std::string framed(const std::string &body)
{
    // The title T here is the default title of ref(), and the complete head and body keep
    // structure warnings out of cases that look at one tag only.
    return "<!DOCTYPE html><html><head><title>T</title></head><body>" + body + "</body></html>";
}

// Members are built in declaration order: source and box exist before buffer takes them, and
// buffer, sink and clock before scanner does, so that order must stay. full and anchorsOnly open
// the parse file before scanning, and contentType may be changed between construction and full().
struct Scan {
    explicit Scan(std::string html) : source(std::move(html)), buffer(source, box) {}

    bool full(const char *url = pageURL)
    {
        EXPECT_TRUE(buffer.OpenParseFile());
        return scanner.ParseHTMLDocument(testPage(url, contentType));
    }
    bool anchorsOnly()
    {
        EXPECT_TRUE(buffer.OpenParseFile());
        return scanner.CollectNameAnchors(testPage());
    }

    std::string contentType = "text/html";
    MemoryParseSource source;
    CountingErrorBox box;
    ParseBuffer buffer;
    RecordingScanSink sink;
    ManualClock clock;
    HtmlScanner scanner{buffer, sink, &clock};
};

// The default title T is the one framed() writes, so references after its <title> carry it.
RecordedReference ref(const char *label, const char *written, const char *full,
                      const char *title = "T")
{
    return {label, written, full, title};
}

TEST(HtmlScanner, QueuesReferencesOfEveryTagKind)
{
    Scan scan(framed("<a href=\"a.html\">x</a>"
                     "<IMG SRC=\"i.gif\" lowsrc=\"lo.gif\" usemap=\"#m\">"
                     "<map name=\"m\"><area href=\"/area.html\"></map>"
                     "<link href=\"s.css\">"
                     "<iframe src=\"if.html\"></iframe><embed src=\"e.swf\">"
                     "<object codebase=\"http://cb/x#frag\"></object>"
                     "<object codebase=\"#only\"></object>"
                     "<body background=\"bg.jpg\">"
                     "<meta http-equiv=\"Refresh\" content=\"5; URL=next.html\">"
                     "<a href='single.html'>s</a>"
                     "<a href=\"//cdn.example/lib.js\">c</a><a href=\"?page=2\">q</a>"
                     // Read as a browser reads them: references decoded, tabs and line breaks
                     // dropped, blanks at the ends trimmed, what a request may not carry
                     // encoded; the page's spelling stays.
                     "<a href=\"two words.html\">"
                     "<a href=\"fish&amp;chips.html\"><a href=\"fish&#38;chips.html\">"
                     "<a href=\"fish&#x26;chips.html\"><a href=\"fish&chips.html\">"
                     "<a href=\"page.php?a=1&amp;b=2\">"
                     "<a href=\"new\nline.html\"><a\nhref='\tta\tb.html\r\n'>"
                     "<img src=\" caf&eacute;.gif\"><area href=\"&lt;x&gt;&quot;.html\">"
                     "<meta http-equiv=\"Refresh\" content=\"0; URL=a&amp;b.html\">"
                     "<a name=\"caf&eacute;\">c</a><a href=\"#caf&eacute;\">"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.references,
                ElementsAre(ref("<A HREF", "a.html", "http://example.com/docs/a.html"),
                            ref("<IMG SRC", "i.gif", "http://example.com/docs/i.gif"),
                            ref("<IMG LOWSRC", "lo.gif", "http://example.com/docs/lo.gif"),
                            ref("<IMG USEMAP", "#m", "http://example.com/docs/page.html#m"),
                            ref("<AREA HREF", "/area.html", "http://example.com/area.html"),
                            ref("<LINK HREF", "s.css", "http://example.com/docs/s.css"),
                            ref("<IFRAME SRC", "if.html", "http://example.com/docs/if.html"),
                            ref("<EMBED SRC", "e.swf", "http://example.com/docs/e.swf"),
                            ref("<OBJECT CODEBASE", "http://cb/x", "http://cb/x"),
                            // An empty codebase names the page itself.
                            ref("<OBJECT CODEBASE", "", "http://example.com/docs/page.html"),
                            ref("<BODY BACKGROUND", "bg.jpg", "http://example.com/docs/bg.jpg"),
                            ref("<META HTTP_EQUIV=\"Refresh\"", "next.html",
                                "http://example.com/docs/next.html"),
                            ref("<A HREF", "single.html", "http://example.com/docs/single.html"),
                            ref("<A HREF", "//cdn.example/lib.js", "http://cdn.example/lib.js"),
                            ref("<A HREF", "?page=2", "http://example.com/docs/page.html?page=2"),
                            ref("<A HREF", "two words.html",
                                "http://example.com/docs/two%20words.html"),
                            ref("<A HREF", "fish&amp;chips.html",
                                "http://example.com/docs/fish&chips.html"),
                            ref("<A HREF", "fish&#38;chips.html",
                                "http://example.com/docs/fish&chips.html"),
                            ref("<A HREF", "fish&#x26;chips.html",
                                "http://example.com/docs/fish&chips.html"),
                            ref("<A HREF", "fish&chips.html",
                                "http://example.com/docs/fish&chips.html"),
                            ref("<A HREF", "page.php?a=1&amp;b=2",
                                "http://example.com/docs/page.php?a=1&b=2"),
                            ref("<A HREF", "new\nline.html", "http://example.com/docs/newline.html"),
                            ref("<A HREF", "ta\tb.html", "http://example.com/docs/tab.html"),
                            ref("<IMG SRC", "caf&eacute;.gif",
                                "http://example.com/docs/caf%C3%A9.gif"),
                            ref("<AREA HREF", "&lt;x&gt;&quot;.html",
                                "http://example.com/docs/%3Cx%3E%22.html"),
                            ref("<META HTTP_EQUIV=\"Refresh\"", "a&amp;b.html",
                                "http://example.com/docs/a&b.html"),
                            ref("<A HREF", "#caf&eacute;",
                                "http://example.com/docs/page.html#caf%C3%A9")));
    // A name anchor is named by its value as read, and found by a reference in any spelling.
    EXPECT_THAT(scan.sink.anchors, ElementsAre("http://example.com/docs/page.html#m",
                                               "http://example.com/docs/page.html#caf%C3%A9"));
    // The second <body> is a structure warning, nothing else is.
    EXPECT_THAT(scan.sink.messages(),
                ElementsAre("The document has more than one <body> or <frameset> tag!"));
    // Every reference carries the scanned page's own URL, not its resolved target.
    for (const std::string &page : scan.sink.pageURLs)
        EXPECT_EQ(page, pageURL);
}

struct ReadingCase {
    std::string body;
    std::vector<std::string> fullURLs;
};

// Scans each body in its own frame under the given content type and requires exactly the listed
// resolved URLs and no problem of any kind, so a stray warning fails a case too.
void expectReadings(const std::vector<ReadingCase> &cases, const std::string &contentType = "text/html")
{
    for (const ReadingCase &c : cases) {
        SCOPED_TRACE(c.body);
        Scan scan(framed(c.body));
        scan.contentType = contentType;
        ASSERT_TRUE(scan.full());
        EXPECT_THAT(scan.sink.fullURLs(), ElementsAreArray(c.fullURLs));
        EXPECT_THAT(scan.sink.problems, IsEmpty());
    }
}

// A tag ends at the first ">" outside a quoted value, and the text of script, style, textarea,
// title and their kin is no markup, as in a browser.
TEST(HtmlScanner, TagsAndTextEndWhereABrowserEndsThem)
{
    // The directory of pageURL; relative references resolve against it.
    const std::string d = "http://example.com/docs/";
    // In the first cases a ">" inside a quoted value stands before the reference, which must still
    // be read, so the tag may not end at that ">".
    expectReadings({
        {"<img alt=\"Home > Shop\" src=\"missing.gif\">", {d + "missing.gif"}},
        {"<a title=\"x>y\" href=\"page2.html\">", {d + "page2.html"}},
        {"<a title='x>y' href='a>b.html'>", {d + "a%3Eb.html"}},
        {"<a href=\"one.html\"\n title=\"a\nb > c\">", {d + "one.html"}},
        {"<script>document.write(\"<a href=\\\"x.html\\\">\")</script><a href=\"y.html\">",
         {d + "y.html"}},
        {"<script>var s = '<!--<a href=in.html>';</SCRIPT ><a href=\"after.html\">",
         {d + "after.html"}},
        {"<style>a::after { content: \"<a href='s.html'>\" }</style>", {}},
        {"<textarea><a href=\"t.html\"></textarea>", {}},
        {"<xmp><a href=\"x.html\"></xmp>", {}},
        {"<iframe src=\"f.html\"><a href=\"no.html\"></iframe>", {d + "f.html"}},
        {"<noembed><a href=\"e.html\"></noembed><noframes><a href=\"n.html\"></noframes>", {}},
        // noscript is read as a visitor without scripts reads it.
        {"<noscript><img src=\"pixel.gif\"></noscript>", {d + "pixel.gif"}},
        // A tag inside a comment is no tag, whatever ">" it holds.
        {"<!-- <a href=\"c.html\"> --><a href=\"d.html\">", {d + "d.html"}},
    });
}

// A link whose scheme the test does not fetch stays as written; it is never made a path of the
// page's server. "\\" reads as "/", and an empty href, or "#" alone, names the page itself.
TEST(HtmlScanner, LinksAsABrowserFollowsThem)
{
    const std::string d = "http://example.com/docs/";
    expectReadings({
        {"<a href=\"tel:+15551234\">", {"tel:+15551234"}},
        {"<a href=\"TEL:+1 555 1234\">", {"TEL:+1 555 1234"}},
        {"<a href=\"sms:+15551234?body=hi\">", {"sms:+15551234?body=hi"}},
        {"<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">",
         {"data:image/gif;base64,R0lGODlhAQABAAAAACw="}},
        {"<a href=\"javascript:go('x.html')\">", {"javascript:go('x.html')"}},
        {"<a href=\"JavaScript:void(0)\">", {"JavaScript:void(0)"}},
        {"<iframe src=\"about:blank\"></iframe>", {"about:blank"}},
        {"<a href=\"sub\\page.html\">", {d + "sub/page.html"}},
        {"<a href=\"..\\up.html?a=\\b\">", {"http://example.com/up.html?a=\\b"}},
        {"<a href=\"\">", {d + "page.html"}},
        {"<a href=\"  \">", {d + "page.html"}},
        {"<a href=>", {d + "page.html"}},
        {"<area href=\"\"><link href=\"\">", {d + "page.html", d + "page.html"}},
        {"<link href=\"#\"><area href=\"#\">", {d + "page.html", d + "page.html"}},
        {"<a href=\"HTTP://Example.COM:080/docs/%2e%2e/x.html\">", {"http://example.com/x.html"}},
    });
}

// A relative base resolves against the page's own URL.
TEST(HtmlScanner, RelativeBaseResolvesAgainstThePage)
{
    // Each base stands in the body of the frame, so the only problems allowed have code 3004; none
    // may draw the 3012 problem that BaseHref expects for refused bases.
    const struct {
        std::string base;
        std::string resolvedBase;
        std::string link;
    } cases[] = {
        {"/", "http://example.com/", "http://example.com/ann.html"},
        {"/staff/", "http://example.com/staff/", "http://example.com/staff/ann.html"},
        {"../", "http://example.com/", "http://example.com/ann.html"},
        {"sub/", "http://example.com/docs/sub/", "http://example.com/docs/sub/ann.html"},
        {"//other.org/x/", "http://other.org/x/", "http://other.org/x/ann.html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        Scan scan(framed("<base href=\"" + c.base + "\"><a href=\"ann.html\">"));
        ASSERT_TRUE(scan.full());
        // The base is itself queued as a reference, written as given and resolved against the
        // page.
        EXPECT_THAT(scan.sink.references,
                    ElementsAre(ref("<BASE HREF", c.base.c_str(), c.resolvedBase.c_str()),
                                ref("<A HREF", "ann.html", c.link.c_str())));
        EXPECT_THAT(scan.sink.problems, Each(Field(&PageProblem::ResultCode, "3004")));
    }
    // A page fetched over https resolves its relative base, and its links, over https; a base
    // written as https is taken as any complete base is.
    const struct {
        std::string base;
        std::string link;
    } secure[] = {
        {"/staff/", "https://example.com/staff/ann.html"},
        {"https://other.org/x/", "https://other.org/x/ann.html"},
    };
    for (const auto &c : secure) {
        SCOPED_TRACE(c.base);
        Scan scan(framed("<base href=\"" + c.base + "\"><a href=\"ann.html\">"));
        // An https page URL, so a relative base takes the page's scheme.
        ASSERT_TRUE(scan.full("https://example.com/docs/page.html"));
        EXPECT_EQ(scan.sink.fullURLs().back(), c.link);
        EXPECT_THAT(scan.sink.problems, Each(Field(&PageProblem::ResultCode, "3004")));
    }
    // An empty base changes nothing and is no problem.
    Scan empty(framed("<base href=\"\"><a href=\"ann.html\">"));
    ASSERT_TRUE(empty.full());
    EXPECT_THAT(empty.sink.fullURLs(), ElementsAre("http://example.com/docs/ann.html"));
}

// A page is decoded by its charset before its names are read; a path goes out in UTF-8, a query
// in the page's own bytes.
TEST(HtmlScanner, ThePagesCharsetSaysHowItsNamesAreRead)
{
    const std::string d = "http://example.com/docs/";
    // Both labels below give the same results, so the byte \x80 reads the same under the
    // ISO-8859-1 label as under windows-1252. Path bytes are re-encoded as UTF-8, the query keeps
    // the page's byte as %E9 and the fragment is UTF-8 again.
    const std::vector<ReadingCase> latin1 = {
        {"<a href=\"caf\xE9.html\">", {d + "caf%C3%A9.html"}},
        {"<a href=\"\x80/caf\xE9.html?q=\xE9#\xE9\">", {d + "%E2%82%AC/caf%C3%A9.html?q=%E9#%C3%A9"}},
        {"<a href=\"caf&eacute;.html\">", {d + "caf%C3%A9.html"}},
    };
    expectReadings(latin1, "text/html; charset=ISO-8859-1");
    expectReadings(latin1, "text/html;charset=\"windows-1252\"");
    // Said by the page where the reply does not.
    for (const std::string meta : {"<meta charset=\"latin1\">",
                                   "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                   "charset=iso-8859-1\">"}) {
        SCOPED_TRACE(meta);
        // The charset comes only from the meta tag here, and the name anchor's bytes go out as
        // UTF-8 as well.
        Scan scan("<html><head>" + meta + "<title>T</title></head><body><a href=\"caf\xE9.html\">"
                  "<a name=\"\xE9t\xE9\"></body></html>");
        ASSERT_TRUE(scan.full());
        EXPECT_THAT(scan.sink.fullURLs(), ElementsAre(d + "caf%C3%A9.html"));
        EXPECT_THAT(scan.sink.anchors, ElementsAre(d + "page.html#%C3%A9t%C3%A9"));
    }
    // The reply's word comes before the page's; UTF-8 and pages that say nothing are taken as
    // their bytes stand.
    expectReadings({{"<meta charset=\"latin1\"><a href=\"caf\xC3\xA9.html\">", {d + "caf%C3%A9.html"}}},
                   "text/html; charset=utf-8");
    // With no charset the byte E9 goes out as %E9 unchanged, and the koi8-r label on the next line
    // gives the same result.
    expectReadings({{"<a href=\"caf\xE9.html\">", {d + "caf%E9.html"}}}, "text/html");
    expectReadings({{"<a href=\"caf\xE9.html\">", {d + "caf%E9.html"}}}, "text/html; charset=koi8-r");
}

TEST(HtmlScanner, PageProblemsCarryCodesTypesAndLabels)
{
    // Tag by tag: the unquoted href draws 3008, the href "#" draws 3009, the anchor with neither
    // href nor name draws 3011, the img with a stray y after a quoted value draws nothing and is
    // queued, and the open quote of the last img swallows </body></html>, giving 3002 and then the
    // 3004 for both missing end tags.
    Scan scan(framed("<a href=plain.html>u</a>"
                     "<a href=\"#\">h</a>"
                     "<a href=\"#top\">t</a>"
                     "<a class=\"x\">n</a>"
                     "<a name=\"here\">a</a>"
                     "<img src=\"gone.gif\" alt=\"x\"y>"
                     "<img src=\"open.gif>"));
    ASSERT_TRUE(scan.full());
    const std::string title = "T";
    // A quote left open runs on to the end of the page, as in a browser: the tag never ends.
    EXPECT_THAT(scan.sink.problems,
                ElementsAre(PageProblem{pageURL, title, "<A HREF", "<a href=plain.html>", "3008", 6,
                                        "href is missing opening and closing quote"},
                            PageProblem{pageURL, title, "<A HREF", "<a href=\"#\">", "3009", 6,
                                        "HREF contains only a '#' without a 'name' reference"},
                            PageProblem{pageURL, title, "<A", "<a class=\"x\">", "3011", 6,
                                        "Anchor does not contain an 'href' or a 'name'"},
                            PageProblem{pageURL, title, "???",
                                        "<img src=\"open.gif></body></html>", "3002", 6,
                                        "End of document without finding end of tag"},
                            PageProblem{pageURL, title, "", "", "3004", 6,
                                        "Document is missing </html>, </body> tags!"}));
    EXPECT_THAT(scan.sink.fullURLs(), ElementsAre("http://example.com/docs/plain.html",
                                                  "http://example.com/docs/page.html#top",
                                                  "http://example.com/docs/gone.gif"));
    EXPECT_THAT(scan.sink.anchors, ElementsAre("http://example.com/docs/page.html#here"));
    // An href of "#" alone is a placeholder: a warning, never counted broken.
    EXPECT_EQ(scan.sink.brokenCount, 0);
    EXPECT_EQ(scan.sink.checkedCount, 0);
    // All five problems have type 6, so each counts as a warning and none adds to Broken or
    // Checked.
    EXPECT_EQ(scan.sink.warningCount, 5);
}

TEST(HtmlScanner, UnquotedHashAloneIsStillNotQueued)
{
    // Unquoted and a lone '#', the href draws both warnings in that order and nothing is queued.
    Scan scan(framed("<a href=#>"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.references, IsEmpty());
    EXPECT_THAT(scan.sink.messages(),
                ElementsAre("href is missing opening and closing quote",
                            "HREF contains only a '#' without a 'name' reference"));
}

TEST(HtmlScanner, BadTagTextIsTheWholeTag)
{
    // The whole "<>" is written back inside the message as the tag's text.
    Scan scan(framed("<>"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.messages(), ElementsAre("Bad tag encountered - check '<>'"));
}

TEST(HtmlScanner, DocumentStructureAndEnd)
{
    // Text after </html> draws nothing, a tag after it draws one warning, and "< a" with a blank
    // after "<" is no tag, so it neither warns nor queues.
    const struct {
        const char *what;
        const char *html;
        std::vector<std::string> messages;
    } cases[] = {
        {"no tags", "just text",
         {"Document is missing <html>, </html>, <head>, </head>, <body>, </body> tags!"}},
        {"empty", "",
         {"Document is missing <html>, </html>, <head>, </head>, <body>, </body> tags!"}},
        {"tag after </html>",
         "<html><head></head><body></body></html>\n<a href=\"x.html\"><html>",
         {"Data appears after the </html> tag - data ignored!!"}},
        {"text after </html>", "<html><head></head><body></body></html>\ntrailing text", {}},
        {"blank after <", "<html><head></head><body>< a href=\"x.html\"></body></html>", {}},
    };
    for (const auto &c : cases) {
        Scan scan(c.html);
        // A page with problems still scans to its end; false is kept for failed stores and reads.
        EXPECT_TRUE(scan.full()) << c.what;
        EXPECT_THAT(scan.sink.messages(), ElementsAreArray(c.messages)) << c.what;
        EXPECT_THAT(scan.sink.references, IsEmpty()) << c.what;
    }
}

TEST(HtmlScanner, BaseHref)
{
    // Bases in order: an https base is taken, ftp is refused, other.org:81 is taken, then three
    // more are refused (a cgi-bin path and two ports that are not plain digits). A refused base is
    // not queued and leaves the base in force, so last.html still resolves under other.org.
    Scan scan(framed("<a href=\"before.html\">"
                     "<base href=\"https://secure/x/\">"
                     "<base href=\"ftp://files/\">"
                     "<base href=\"http://other.org:81/dir/sub/index.html\">"
                     "<a href=\"../after.html\"><a href=\"#frag\">"
                     "<object codebase=\"#empty\">"
                     "<base href=\"http://third/cgi-bin/\">"
                     "<base href=\"http://fourth:1e2/\">"
                     "<base href=\"http://fourth:+80/\">"
                     "<a href=\"last.html\">"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.fullURLs(),
                ElementsAre("http://example.com/docs/before.html",
                            // An https base is a complete base.
                            "https://secure/x/",
                            "http://other.org:81/dir/sub/index.html",
                            "http://other.org:81/dir/after.html",
                            // The file part stays that of the page.
                            "http://other.org:81/dir/sub/page.html#frag",
                            "http://other.org:81/dir/sub/page.html",
                            "http://other.org:81/dir/sub/last.html"));
    EXPECT_EQ(scan.sink.references[1].label, "<BASE HREF");
    std::vector<PageProblem> baseProblems;
    // Only the 3012 problems come from refused bases; other problems of the page, such as
    // structure warnings, are left aside.
    for (const PageProblem &p : scan.sink.problems) {
        if (p.ResultCode == "3012")
            baseProblems.push_back(p);
    }
    std::vector<std::string> messages;
    for (const PageProblem &p : baseProblems)
        messages.push_back(p.Message);
    EXPECT_THAT(messages,
                ElementsAre("Complete URL required, including 'http://'",
                            "Bad URL: This is probably a 'cgi' script URL",
                            // Port numbers are ASCII digits only.
                            "Bad URL: The port number in this URL is not numeric",
                            "Bad URL: The port number in this URL is not numeric"));
    // Refused bases are broken (type 4), not warnings, and carry the base's label.
    for (const PageProblem &p : baseProblems) {
        EXPECT_EQ(p.ResultType, 4);
        EXPECT_EQ(p.ReferenceType, "<BASE HREF");
    }
    // base() shows the state the scanner ends with: the last base it took.
    EXPECT_EQ(scan.scanner.base().host, "other.org");
}

TEST(HtmlScanner, BaseHrefIsReadAsABrowserReadsIt)
{
    // The value opens with a line break and a blank and holds a character reference and a tab
    // reference; trimming, decoding and dropping the tab give the path /dir/, against which "x
    // y.html" resolves with its blank encoded.
    Scan scan(framed("<base href=\"\n http://other.org/d&#105;r/&#9;\"><a href=\"x y.html\">"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.references,
                ElementsAre(ref("<BASE HREF", "http://other.org/d&#105;r/&#9;", "http://other.org/dir/"),
                            ref("<A HREF", "x y.html", "http://other.org/dir/x%20y.html")));
    // No base problem: only the structure's word on where a base belongs.
    EXPECT_THAT(scan.sink.messages(),
                ElementsAre("<base tag should be contained within the <head>  and </head> tags!"));
    EXPECT_EQ(scan.scanner.base().path, "/dir/");
}

// A page reached under a URL a browser would have encoded (a starting URL typed with a blank):
// its links and anchors are the URLs a browser requests.
TEST(HtmlScanner, APageUnderAnUnreadURLGivesItsLinksAsABrowserRequestsThem)
{
    Scan scan(framed("<a href=\"a.html\"><a name=\"n\"><a href=\"#n\">"));
    // The page URL holds a blank; links and anchors come out under the encoded %20 directory.
    ASSERT_TRUE(scan.full("http://example.com/my docs/page.html"));
    EXPECT_THAT(scan.sink.fullURLs(), ElementsAre("http://example.com/my%20docs/a.html",
                                                  "http://example.com/my%20docs/page.html#n"));
    EXPECT_THAT(scan.sink.anchors, ElementsAre("http://example.com/my%20docs/page.html#n"));
}

TEST(HtmlScanner, BaseHonoursDoCgi)
{
    Scan scan(framed("<base href=\"http://third/cgi-bin/\"><a href=\"x\">"));
    // Set before the scan: the cgi-bin base that BaseHref sees refused is now taken and used.
    scan.scanner.setDoCgi(true);
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.fullURLs(), ElementsAre("http://third/cgi-bin/", "http://third/cgi-bin/x"));
}

TEST(HtmlScanner, Title)
{
    // An <a> stands in head before <title>, so its reference and the first problem carry the
    // placeholder title. The line break and tab fold into one blank while the two blanks before
    // "here" stay, as the expected title shows.
    Scan scan("<html><head><a href=\"early.html\"><title>Two\r\n\tLines  here</title></head>"
              "<body><a href=\"late.html\"></body></html>");
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.titles, ElementsAre("Two Lines  here"));
    ASSERT_EQ(scan.sink.references.size(), 2u);
    EXPECT_EQ(scan.sink.references[0].title, ">>>No Title Yet<<<");
    EXPECT_EQ(scan.sink.references[1].title, "Two Lines  here");
    ASSERT_FALSE(scan.sink.problems.empty());
    EXPECT_EQ(scan.sink.problems.front().PageTitle, ">>>No Title Yet<<<");
}

// A title as a browser shows it: references decoded as in text, the page's charset read, in
// UTF-8 whatever the page's charset.
TEST(HtmlScanner, TitleIsReadAsABrowserShowsIt)
{
    // Each title is written raw into the head, and its shown form is checked both as titleFound
    // received it and as the title carried by the one reference. In the third case the known
    // prefix &not is taken and "it;" stays as text, while &bogus; stays as written.
    const struct {
        const char *title;
        std::string contentType;
        std::string shown;
    } cases[] = {
        {"About &#8212; Docs", "text/html", "About \xE2\x80\x94 Docs"},
        {"Fish &amp; chips &copy 2024 &#x2019;", "text/html",
         "Fish & chips \xC2\xA9 2024 \xE2\x80\x99"},
        // A legacy name without ';' counts in text, unlike in an attribute.
        {"a &copy=b &notit; &bogus;", "text/html", "a \xC2\xA9=b \xC2\xACit; &bogus;"},
        {"caf\xE9 \x92x\x92", "text/html; charset=ISO-8859-1",
         "caf\xC3\xA9 \xE2\x80\x99x\xE2\x80\x99"},
        {"caf\xC3\xA9 &#233;", "text/html; charset=utf-8", "caf\xC3\xA9 \xC3\xA9"},
        // Blanks written as references fold like written ones.
        {"one&#10;&#9;two", "text/html", "one two"},
        {"&lt;title&gt;", "text/html", "<title>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        Scan scan(std::string("<html><head><title>") + c.title +
                  "</title></head><body><a href=\"x.html\"></body></html>");
        scan.contentType = c.contentType;
        ASSERT_TRUE(scan.full());
        EXPECT_THAT(scan.sink.titles, ElementsAre(c.shown));
        ASSERT_EQ(scan.sink.references.size(), 1u);
        EXPECT_EQ(scan.sink.references[0].title, c.shown);
    }
}

TEST(HtmlScanner, TitleAndCommentProblems)
{
    // The limit is 2500 characters: a title or comment of 3000 draws its own "scanned over 2500"
    // warning, and a comment's text past its first ">" still hides the tags within it. A title
    // never closed after </html> is only data after the end, while inside an open frame it draws
    // three warnings.
    const struct {
        const char *what;
        std::string html;
        std::vector<std::string> messages;
        std::vector<std::string> references;
    } cases[] = {
        {"title never closed", framed("") + "<title>dangling",
         {"Data appears after the </html> tag - data ignored!!"}, {}},
        {"title never closed inside the frame",
         "<html><head></head><body></body><title>dangling",
         {"<title> tag should be contained within the <head>  and </head> tags!",
          "Document has <title> tag but is missing the </title> tag!",
          "Document is missing </html> tag!"}, {}},
        {"title too long",
         "<html><head><title>" + std::string(3000, 'x') + "</title></head><body></body></html>",
         {"Found <title> but scanned over 2500 characters without finding the </title> tag!"}, {}},
        {"title garbage", framed("<title>bad\x01</title>"),
         {"<title> tag should be contained within the <head>  and </head> tags!",
          "Garbage charactes found in <title>"},
         {}},
        {"comment hides tags", framed("<!-- <a href=\"hidden.html\"> --><a href=\"seen.html\">"), {},
         {"http://example.com/docs/seen.html"}},
        {"comment never closed", "<html><head></head><body><!-- x > <a href=\"y\">",
         {"Document has incomplete comment sequence - missing the --> tag!",
          "Document is missing </html>, </body> tags!"}, {}},
        {"comment too long",
         framed("<!-- a >" + std::string(3000, 'c') + "--><a href=\"after.html\">"),
         {"Found <!-- but scanned over 2500 characters without finding the --> tag!"},
         {"http://example.com/docs/after.html"}},
        {"comment garbage", framed("<!-- a > \x02 --><a href=\"after.html\">"),
         {"Garbage characters found in a comment (<!--) sequence"},
         {"http://example.com/docs/after.html"}},
    };
    for (const auto &c : cases) {
        Scan scan(c.html);
        EXPECT_TRUE(scan.full()) << c.what;
        EXPECT_THAT(scan.sink.messages(), ElementsAreArray(c.messages)) << c.what;
        EXPECT_THAT(scan.sink.fullURLs(), ElementsAreArray(c.references)) << c.what;
    }
}

TEST(HtmlScanner, UnfinishedAndGarbageTags)
{
    // Three troubles in one page: a control byte inside a quoted href, an img whose value runs
    // past 2500 characters, and an href cut by the page's end after </html>.
    Scan scan("<html><head></head><body><a href=\"x.html\x03\"><img src=\"" + std::string(3000, 'y')
              + "\"></body></html><a href=\"cut");
    ASSERT_TRUE(scan.full());
    ASSERT_EQ(scan.sink.problems.size(), 3u);
    const PageProblem &garbage = scan.sink.problems[0];
    EXPECT_EQ(garbage.ResultCode, "3003");
    EXPECT_EQ(garbage.ResultType, 6);
    EXPECT_EQ(garbage.ReferenceType, "???");
    // The text of a garbage tag stops before the control byte.
    EXPECT_EQ(garbage.ReferenceText, "<a href=\"x.html");
    EXPECT_EQ(garbage.Message, "Non-printable garbage characters found in document");
    const PageProblem &tooLong = scan.sink.problems[1];
    EXPECT_EQ(tooLong.ResultCode, "3002");
    // The tag's text is cut to its first 50 characters: the 10 of <img src=" and 40 y's.
    EXPECT_EQ(tooLong.ReferenceText, "<img src=\"" + std::string(40, 'y'));
    EXPECT_EQ(tooLong.Message, "Over 2500 characters scanned without finding end of tag");
    // The rest of the long tag is text; its ">" and the closing tags are seen again.
    EXPECT_EQ(scan.sink.problems[2].Message, "Data appears after the </html> tag - data ignored!!");

    Scan cut(framed("") + "<a href=\"cut");
    // setBytes replaces the source's bytes before full() opens the buffer, so this scan reads a
    // page whose last tag is cut off with no </html> after it, giving 3002 with the tag's text up
    // to the end.
    cut.source.setBytes("<html><head></head><body></body><a href=\"cut");
    ASSERT_TRUE(cut.full());
    ASSERT_FALSE(cut.sink.problems.empty());
    EXPECT_EQ(cut.sink.problems[0].ResultCode, "3002");
    EXPECT_EQ(cut.sink.problems[0].ReferenceText, "<a href=\"cut");
    EXPECT_EQ(cut.sink.problems[0].Message, "End of document without finding end of tag");
}

// Tags written plainly (a blank before each attribute, ="value" right after the name) are read
// in place; the same tag with a second blank after its name is read by the general rules. Both
// must give the same references, problems and anchors.
TEST(HtmlScanner, PlainTagsReadTheirAttributesAsOtherTagsDo)
{
    struct Row {
        std::string tag; // "<name" then the rest
        std::vector<std::string> written;
        std::vector<std::string> messages;
    };
    // Among the rows: hreflang is not taken for href, the first of two hrefs wins, an empty href
    // is still queued with empty written text, a src of blanks is a warning, and data-src is
    // passed over.
    const std::vector<Row> rows = {
        {"<a href=\" x.html \">", {"x.html"}, {}},
        {"<a hreflang=\"en\" href=\"x.html\">", {"x.html"}, {}},
        {"<A HREF=\"x.html\">", {"x.html"}, {}},
        {"<a href=\"a&amp;b.html\">", {"a&amp;b.html"}, {}},
        {"<a title=\"p > q\" href=\"x.html\">", {"x.html"}, {}},
        {"<a href=\"x.html\" href=\"y.html\">", {"x.html"}, {}},
        {"<a href=\"\">", {""}, {}},
        {"<a href=\"x.html\" />", {"x.html"}, {}},
        {"<img src=\"  \">", {}, {"src does not contain anything"}},
        {"<img data-src=\"d.gif\" src=\"i.gif\">", {"i.gif"}, {}},
        {"<a name=\"n\" id=\"i\">", {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        // Adds a second blank after the tag name, so "<a href=..." becomes "<a  href=..."; every
        // row holds a blank to find.
        const std::size_t nameEnd = row.tag.find(' ');
        const std::string spaced = row.tag.substr(0, nameEnd) + " " + row.tag.substr(nameEnd);
        for (const std::string &tag : {row.tag, spaced}) {
            SCOPED_TRACE(tag);
            Scan scan(framed(tag));
            ASSERT_TRUE(scan.full());
            std::vector<std::string> written;
            for (const RecordedReference &r : scan.sink.references)
                written.push_back(r.written);
            EXPECT_EQ(written, row.written);
            EXPECT_EQ(scan.sink.messages(), row.messages);
        }
    }
    // Both name and id count as anchors, on any tag, whether one or two blanks follow the tag
    // name.
    Scan anchors(framed("<a name=\"n\" id=\"i\"><p  id=\"j\"><p id=\"k\">"));
    ASSERT_TRUE(anchors.full());
    EXPECT_THAT(anchors.sink.anchorNames, ElementsAre("n", "i", "j", "k"));
}

// A byte below a blank anywhere in a tag makes it garbage, wherever it falls in the eight-byte
// steps the tag is searched in; bytes above 127 do not.
TEST(HtmlScanner, ControlBytesAnywhereInATagAreGarbage)
{
    const std::string tag = "<img src=\"abcdefghijklmnopqrstu.gif\">";
    // Only letters are replaced, from index 2 on, so each control byte lands in turn in the tag
    // name, the attribute name and the value; each must give exactly one 3003 problem.
    for (std::size_t at = 2; at < tag.size(); ++at) {
        if (!std::isalpha(static_cast<unsigned char>(tag[at])))
            continue;
        for (const char control : {'\x01', '\x1f', '\0'}) {
            SCOPED_TRACE(at);
            std::string bad = tag;
            bad[at] = control;
            Scan scan(framed(bad));
            ASSERT_TRUE(scan.full());
            ASSERT_EQ(scan.sink.problems.size(), 1u);
            EXPECT_EQ(scan.sink.problems[0].ResultCode, "3003");
        }
    }
    // Multi-byte UTF-8, 0x7F and 0xFF are no garbage: the tag is queued and draws no problem.
    Scan high(framed("<img src=\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\x7F\xFF.gif\">"));
    ASSERT_TRUE(high.full());
    EXPECT_THAT(high.sink.problems, IsEmpty());
    EXPECT_EQ(high.sink.references.size(), 1u);
}

TEST(HtmlScanner, MetaRefreshQueuesOnlyItsTarget)
{
    // Only an http-equiv refresh with a target is queued; the single quotes around moved.html are
    // stripped from the written value, and name="refresh" is no refresh.
    Scan scan(framed("<meta http-equiv=\"Content-Type\" content=\"text/html\">"
                     "<meta http-equiv=\"refresh\" content=\"5; url=\">"
                     "<meta http-equiv=refresh content=\"0;URL='moved.html'\">"
                     "<meta http-equiv=\"REFRESH\" content=>"
                     "<meta name=\"refresh\" content=\"0; url=not-me.html\">"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.references,
                ElementsAre(ref("<META HTTP_EQUIV=\"Refresh\"", "moved.html",
                                "http://example.com/docs/moved.html")));
    // The unquoted http-equiv value draws the 3008 under the label without Refresh; the empty
    // targets together draw a single 3009 under the Refresh CONTENT label.
    ASSERT_EQ(scan.sink.problems.size(), 2u);
    EXPECT_EQ(scan.sink.problems[0].ReferenceType, "<META HTTP_EQUIV");
    EXPECT_EQ(scan.sink.problems[0].ResultCode, "3008");
    EXPECT_EQ(scan.sink.problems[1].ReferenceType, "<META HTTP_EQUIV=\"Refresh\" CONTENT");
    EXPECT_EQ(scan.sink.problems[1].ResultCode, "3009");
}

TEST(HtmlScanner, IdAttributesAreNameAnchorsInBothScans)
{
    // Anchors come from id on any tag and from unquoted values; the name and id both "both" give
    // one anchor, and the id inside the comment gives none.
    const std::string html = framed("<h2 id=\"section\">S</h2><a name=\"both\" id=\"both\">"
                                    "<a id=\"only-id\"></a><div class=x id=plain>"
                                    "<!-- x > <p id=\"commented\"> -->");
    Scan full(html);
    ASSERT_TRUE(full.full());
    const auto expected = ElementsAre("http://example.com/docs/page.html#section",
                                      "http://example.com/docs/page.html#both",
                                      "http://example.com/docs/page.html#only-id",
                                      "http://example.com/docs/page.html#plain");
    EXPECT_THAT(full.sink.anchors, expected);
    EXPECT_THAT(full.sink.messages(), IsEmpty()); // an id-only anchor is no 3011
    Scan reduced(html);
    ASSERT_TRUE(reduced.anchorsOnly());
    // A tag inside a comment is no tag to a browser, in the reduced scan too.
    EXPECT_THAT(reduced.sink.anchors, expected);
    // anchorNames keeps the bare name the sink was given, not the page URL with "#".
    EXPECT_THAT(reduced.sink.anchorNames.front(), "section");
}

TEST(HtmlScanner, TooLongReferencesBecomeWarnings)
{
    // The full URLs are 24 + 1300 = 1324 and 34 + 1260 = 1294 characters, both over the 1275
    // limit, so neither is queued or stored as an anchor; each draws a 3004 warning instead.
    const std::string longPath(1300, 'p');
    const std::string longName(1260, 'n');
    Scan scan(framed("<a href=\"" + longPath + "\"><a name=\"" + longName
                     + "\"><a href=\"ok.html\">"));
    ASSERT_TRUE(scan.full());
    EXPECT_THAT(scan.sink.fullURLs(), ElementsAre("http://example.com/docs/ok.html"));
    EXPECT_THAT(scan.sink.anchors, IsEmpty());
    ASSERT_EQ(scan.sink.problems.size(), 2u);
    // The message cuts the URL to 50 characters: the 24 of the directory and 26 p's here, 34 and
    // 16 n's below.
    EXPECT_EQ(scan.sink.problems[0].Message,
              "Reference too long to test: http://example.com/docs/" + std::string(26, 'p'));
    EXPECT_EQ(scan.sink.problems[0].ResultCode, "3004");
    EXPECT_EQ(scan.sink.problems[0].ResultType, 6);
    EXPECT_EQ(scan.sink.problems[1].Message,
              "Reference too long to test: http://example.com/docs/page.html#" + std::string(16, 'n'));
    EXPECT_EQ(scan.sink.warningCount, 2);

    // Exactly at the limit is still queued.
    const std::string fits(1275 - std::string("http://example.com/docs/").size(), 'f');
    Scan edge(framed("<a href=\"" + fits + "\">"));
    ASSERT_TRUE(edge.full());
    EXPECT_EQ(edge.sink.references.size(), 1u);

    // The reduced scan passes a too-long anchor over silently.
    Scan reduced(framed("<a name=\"" + longName + "\">"));
    ASSERT_TRUE(reduced.anchorsOnly());
    EXPECT_THAT(reduced.sink.anchors, IsEmpty());
    EXPECT_THAT(reduced.sink.problems, IsEmpty());
}

TEST(HtmlScanner, CollectNameAnchorsStoresNothingElse)
{
    // The name inside the title is title text, not a tag, and name="" gives no anchor; references,
    // problems, titles and counts are never handed on in this scan.
    Scan scan("<title>x <a name=in-title></title><a href=\"x.html\" name=top><map name=\"m\">"
              "<a name=\"\"><a name=bad \x01><a name=cut");
    ASSERT_TRUE(scan.anchorsOnly());
    // Whatever ends a tag (a control character, the end of the page), it is read all the same.
    EXPECT_THAT(scan.sink.anchors, ElementsAre("http://example.com/docs/page.html#top",
                                               "http://example.com/docs/page.html#m",
                                               "http://example.com/docs/page.html#bad",
                                               "http://example.com/docs/page.html#cu"));
    EXPECT_THAT(scan.sink.references, IsEmpty());
    EXPECT_THAT(scan.sink.problems, IsEmpty());
    EXPECT_THAT(scan.sink.titles, IsEmpty());
    EXPECT_EQ(scan.sink.countsShown, 0);

    // A quote left open runs to the end of the page, as in a browser: no name is taken.
    Scan open("<a name=\"bad><a name=cut");
    ASSERT_TRUE(open.anchorsOnly());
    EXPECT_THAT(open.sink.anchors, IsEmpty());
}

TEST(HtmlScanner, FailedStoreEndsTheScan)
{
    const std::string html = framed("<a href=\"a.html\"><a href=b.html><a name=\"n\"><a href=\"c\">");
    // Each failStoreAt makes that store, counted from 0, fail; the scan must answer false and make
    // no store after it, so stores is failAt + 1.
    for (int failAt = 0; failAt < 4; ++failAt) {
        Scan scan(html);
        scan.sink.failStoreAt = failAt;
        EXPECT_FALSE(scan.full()) << failAt;
        EXPECT_EQ(scan.sink.stores, failAt + 1) << "nothing is stored after the failure";
    }
    // A failed store of a document warning, of the warning for data after </html>, or of an anchor
    // in the reduced scan ends the scan just the same.
    Scan warning("no tags");
    warning.sink.failStoreAt = 0;
    EXPECT_FALSE(warning.full());
    Scan after(framed("") + "<p>");
    after.sink.failStoreAt = 0;
    EXPECT_FALSE(after.full());
    Scan anchors("<a name=\"x\"><a name=\"y\">");
    anchors.sink.failStoreAt = 0;
    EXPECT_FALSE(anchors.anchorsOnly());
    EXPECT_EQ(anchors.sink.stores, 1);
}

TEST(HtmlScanner, ReadFailureAnswersFalse)
{
    // In the first view of the page, and in a later one.
    for (const std::size_t size : {30000, 300000}) {
        std::string html = framed(std::string(size, ' ') + "<a href=\"x.html\">");
        Scan scan(html);
        scan.source.setFailAfter(size / 2);
        EXPECT_FALSE(scan.full()) << size;
        EXPECT_EQ(scan.box.shown.size(), 1u) << size;
        EXPECT_THAT(scan.sink.references, IsEmpty()) << size;
        Scan reduced(html);
        reduced.source.setFailAfter(size / 2);
        EXPECT_FALSE(reduced.anchorsOnly()) << size;
    }
}

TEST(HtmlScanner, LongDocumentsAcrossWindowRefills)
{
    // 2000 links with line breaks and tabs inside and between tags run over many refills; every
    // link must come out, in order, and no problem may appear.
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "<a href=\"p" + std::to_string(i) + ".html\">\r\nLink\t" + std::to_string(i)
                + "</a>\n<p\nclass=\"c\">";
    Scan scan(framed(body));
    ASSERT_TRUE(scan.full());
    ASSERT_EQ(scan.sink.references.size(), 2000u);
    EXPECT_EQ(scan.sink.references[1234].full, "http://example.com/docs/p1234.html");
    EXPECT_THAT(scan.sink.problems, IsEmpty());
}

TEST(HtmlScanner, DisplayUpdatesAreThrottledButEndCurrent)
{
    const std::string html = framed("<a href=\"a\"><a href=\"b\"><a href=\"c\"><p><p><p>");
    // The clock never moves, so counts are shown at the first tag and at the end only; the last
    // bytes-left shown is 0 once the whole page is read.
    Scan still(html); // the clock never moves: the first tag and the end only
    ASSERT_TRUE(still.full());
    EXPECT_EQ(still.sink.countsShown, 2);
    EXPECT_EQ(still.sink.bytesShown.back(), 0);

    Scan moving(html); // 60 ms pass between calls: every tag
    moving.clock.step = 60;
    ASSERT_TRUE(moving.full());
    const int tags = 14;
    // With 60 ms between reads every tag passes the throttle: one update per tag plus the final
    // one.
    EXPECT_EQ(moving.sink.countsShown, tags + 1);
    EXPECT_EQ(moving.sink.bytesShown.back(), 0);
    // Bytes left fall as the scan moves on.
    EXPECT_TRUE(std::is_sorted(moving.sink.bytesShown.rbegin(), moving.sink.bytesShown.rend()));

    // The scan stops at the <p> after </html>: the last bytes-left is 12, the length of "<p>tail
    // text" still unread.
    Scan stopped(framed("") + "<p>tail text");
    ASSERT_TRUE(stopped.full());
    EXPECT_EQ(stopped.sink.bytesShown.back(), std::string("<p>tail text").size());
}

} // namespace
} // namespace trawlix

namespace trawlix {
namespace {

// What a scan found, apart from the progress shown.
struct Found {
    // Results compared as a whole; problems are reduced to code, tag text and message joined by
    // blanks so a mismatch shows readably.
    std::vector<RecordedReference> references;
    std::vector<std::string> problems;
    std::vector<std::string> anchors;
    std::vector<std::string> titles;
    bool operator==(const Found &) const = default;
};

Found scanOf(const std::string &html)
{
    Scan scan(html);
    EXPECT_TRUE(scan.full());
    // No read error may be shown: the page lies wholly in memory.
    EXPECT_TRUE(scan.box.shown.empty());
    Found found{scan.sink.references, {}, scan.sink.anchors, scan.sink.titles};
    for (const PageProblem &p : scan.sink.problems)
        found.problems.push_back(p.ResultCode + " " + p.ReferenceText + " " + p.Message);
    return found;
}

} // namespace

// A page longer than the scanner's view is read in views that move on through the parse window.
// Whatever stands where a view ends (a tag, a quoted value, "<>" in text, a comment, a script, a
// title short or too long) is found as it is where the whole of it lies in one view.
TEST(HtmlScanner, ResultsDoNotDependOnWhereAViewEnds)
{
    // Holds each construct whose reading could break at a view end: a tag with two attributes,
    // "<>" in text, a commented tag, a script with "<", a short title, a quoted ">" and a
    // 3000-character title.
    const std::string fragment =
        "<a href=\"far.html\" name=\"n\">x</a>a<>b<!-- <a href=\"hidden.html\"> -->"
        "<script>if (a<b) w('<a href=\"no.html\">')</script><title>Short one</title>"
        "<img src='i.gif' alt=\"a > b\"><title>" + std::string(3000, 't') + "</title>"
        "<a name=\"last\" href=\"#n\">y</a>";
    const std::string head = "<!DOCTYPE html><html><head><title>T</title></head><body><p>";
    const std::string tail = "</body></html>";
    const Found inOneView = scanOf(head + fragment + tail);
    // far.html, i.gif and #n; the commented and scripted links are not queued.
    ASSERT_EQ(inOneView.references.size(), 3u);
    ASSERT_EQ(inOneView.titles.size(), 2u); // the long title is a warning
    // The first view holds the parse window and one stretch; the fragment is moved across its
    // end a byte at a time.
    const std::size_t firstView = ParseBuffer::WindowSize + ParseBuffer::ReadingSize;
    // Moves the fragment's start from 3200 bytes before the first view's end to 39 after it, in
    // steps of 97 until 200 before the end and of one byte from there, so the coarse steps sweep
    // the long title across the view end and the fine ones its short constructs.
    for (std::size_t at = firstView - 3200; at < firstView + 40; at += at < firstView - 200 ? 97 : 1) {
        // Pads with x's so that the fragment starts exactly at byte at.
        const std::string page = head + std::string(at - head.size(), 'x') + fragment + tail;
        ASSERT_EQ(scanOf(page), inOneView) << at;
    }
}

// Markup after "</html>" is found however far after it it stands, and the page's end without
// it draws no warning.
TEST(HtmlScanner, DataAfterTheEndOfTheDocumentIsFoundInALaterView)
{
    // Three reading stretches of blanks after </html> push the trailing markup into a later view.
    const std::string page = framed("") + std::string(3 * ParseBuffer::ReadingSize, ' ');
    // The empty tag text leaves two blanks between code and message in the joined string.
    EXPECT_THAT(scanOf(page + "<p>").problems,
                ElementsAre("3004  Data appears after the </html> tag - data ignored!!"));
    EXPECT_THAT(scanOf(page + "text").problems, IsEmpty());
}

} // namespace trawlix
