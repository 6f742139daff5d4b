/*
 * Table-driven tests of extractLinks and the URL and file-name helpers. Each case pairs a page's
 * text with the links expected. show() flattens a link list into one string, so a whole list
 * compares in one EXPECT_EQ and a mismatch prints readably. The tests cover which absolute links
 * are found and their anchor text, and how browser rules for tags, comments, raw-text elements and
 * scripts decide whether a found link is live. They also cover the byte offset and length the
 * repair uses, host/port/path splitting, HTML name recognition and the order in which folder scans
 * list files.
 */
#include "quorrel/core/link_extraction.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <fstream>

using namespace quorrel;

namespace {

// The name is only printed with a failed comparison, to tell which row broke.
struct ExtractCase {
    const char *name;
    std::string page;
    std::vector<ExtractedLink> links;
};

// Offset and length are left out, so these tables check only url, anchor and liveness; "not live"
// is written only for links whose live flag is false.
std::string show(const std::vector<ExtractedLink> &links)
{
    std::string s;
    for (const auto &l : links)
        s += "[" + l.url + "|" + l.anchor + (l.live ? "" : "|not live") + "]";
    return s;
}

} // namespace

TEST(QuorrelLinkExtraction, TableOfPages)
{
    // Rows that are easy to misread: a relative link gives nothing, and an anchor with only an
    // image gets SuppliedAnchorName. Line breaks inside a link or anchor text are dropped
    // ("a.test/\r\nsplit" gives "a.test/split"), and the anchor text stops at the next tag. An
    // area directly followed by another area gives only the second, with the supplied name. Of two
    // anchors nested without a close, only the inner one is found.
    const std::vector<ExtractCase> cases = {
        {"absolute http link with text", "<p><A HREF=\"http://a.test/x.html\">Page</A></p>",
         {{"http://a.test/x.html", "Page"}}},
        {"mixed case kept", "<a href=\"HTTP://Mixed.Test/Path#frag\">Mixed</a>",
         {{"HTTP://Mixed.Test/Path#frag", "Mixed"}}},
        {"image only anchor gets supplied name", "<a href=\"http://a.test/\"><img src=\"x.gif\"></a>",
         {{"http://a.test/", SuppliedAnchorName}}},
        {"relative link yields nothing", "<a href=\"page.html\">Rel</a>", {}},
        // An unquoted value is read as a browser reads it: up to a blank or the tag's ">".
        {"unquoted absolute link", "<a href=http://a.test/>Bare</a>", {{"http://a.test/", "Bare"}}},
        {"unquoted, then an attribute", "<a href=http://s.test/x title=\"t\">T</a>", {{"http://s.test/x", "T"}}},
        {"unquoted, ended by >", "<a href=http://s.test/x>say \"hi\" <b>x</b></a>",
         {{"http://s.test/x", "say \"hi\" "}}},
        {"unquoted after blanks, ended by a tab", "<a href = HTTPS://s.test/a'b?c=1\tid=x>Q</a>",
         {{"HTTPS://s.test/a'b?c=1", "Q"}}},
        {"no opening quote", "<a href=http://s.test/x.html\">X</a>", {{"http://s.test/x.html", "X"}}},
        {"area tag is taken like an anchor",
         "<map><area href=\"http://a.test/1\">One</area></map>", {{"http://a.test/1", "One"}}},
        {"area directly followed by area yields nothing",
         "<area href=\"http://a.test/1\"><area href=\"http://a.test/2\"></map>",
         {{"http://a.test/2", SuppliedAnchorName}}},
        {"ftp then http in one anchor gives http",
         "<a title=\"ftp://f.test/\" href=\"http://h.test/\">Both</a>", {{"http://h.test/", "Both"}}},
        {"ftp link", "<a href=\"ftp://f.test/pub/\">Files</a>", {{"ftp://f.test/pub/", "Files"}}},
        {"anchor split over lines", "<a\r\nhref=\"http://a.test/\r\nsplit\">Two\nlines</a>",
         {{"http://a.test/split", "Twolines"}}},
        {"line break inside the tag", "<p>\r\n<A\r\nHREF=\"http://a.test/\">Split</\nA>",
         {{"http://a.test/", "Split"}}},
        // To a browser "<" followed by a line break is text, not a tag.
        {"line break between \"<\" and \"A\"", "<p>\r\n<\r\nA HREF=\"http://a.test/\">Split</\nA>", {}},
        {"trailing blanks of the link dropped, anchor text kept", "<a href=\"http://a.test/  \"> sp </a>",
         {{"http://a.test/", " sp "}}},
        {"link at the very start of the anchor text is not taken", "<ahttp://a.test/\">x</a>", {}},
        {"an anchor inside another starts a new line, leaving the first without its \"<\"",
         "<a href=\"http://a.test/1\">One<a href=\"http://a.test/2\">Two</a>", {{"http://a.test/2", "Two"}}},
        {"no > after the link", "<a href=\"http://a.test/\"", {}},
        {"in a script's string the escaped quote ends the link before its backslash",
         "document.write(\"<a href=\\\"http://x.test/js.html\\\">js</a>\");", {{"http://x.test/js.html", "js"}}},
        {"a backslash that escapes a backslash stays",
         "<a href=\"http://a.test/dir\\\\\">D</a>", {{"http://a.test/dir\\\\", "D"}}},
        {"a backslash before a blank stays", "<a href=\"http://a.test/d\\ \">D</a>", {{"http://a.test/d\\", "D"}}},
        {"two anchors", "<A HREF=\"http://x.test/\">X</A> text <A HREF=\"http://y.test/\">Y</A>",
         {{"http://x.test/", "X"}, {"http://y.test/", "Y"}}},
    };
    // Each case's whole list must match, in order; c.name labels the failure.
    for (const auto &c : cases)
        EXPECT_EQ(show(extractLinks(c.page)), show(c.links)) << c.name;
}

// Where a tag, a value, a comment or the text of a script, a textarea and their kin begins and
// ends is a browser's reading: a link is found where a browser has its tag, and one that a
// browser does not show as a link of the page is found but not live.
TEST(QuorrelLinkExtraction, PagesAsABrowserReadsThem)
{
    // Builds a found-but-not-live link; the two zeros are never compared, because show leaves
    // offsets out.
    auto hidden = [](const char *url, const char *anchor) { return ExtractedLink{url, anchor, 0, 0, false}; };
    // The first absolute link in a tag wins, whether http, https or ftp. A repeated href is
    // dropped, so the first "/x" counts and nothing is found. A link inside a doctype or an
    // iframe's srcdoc is not found at all, while one inside a comment, textarea, title, xmp or
    // plaintext is found but not live. After plaintext everything stays text, even past
    // "</plaintext>". A classic script's written anchors are live; module and JSON scripts are
    // not.
    const std::vector<ExtractCase> cases = {
        {"https", "<a href=\"https://s.test/x\">S</a>", {{"https://s.test/x", "S"}}},
        {"the first of http and https", "<a title=\"https://t.test/\" href=\"http://h.test/\">B</a>",
         {{"https://t.test/", "B"}}},
        {"https before ftp", "<a title=\"ftp://f.test/\" href=\"HTTPS://h.test/\">B</a>", {{"HTTPS://h.test/", "B"}}},
        {"a single-quoted > does not end the tag", "<a href=\"http://a.test/\" title='a>b'>Text</a>",
         {{"http://a.test/", "Text"}}},
        {"single quotes end a link", "<a href='http://a.test/x>y' title=\"t\">T</a>", {{"http://a.test/x>y", "T"}}},
        {"a double quote inside single quotes ends it", "<a style='u(\"http://a.test/i.png\")' href=\"#\">T</a>",
         {{"http://a.test/i.png", "T"}}},
        {"\"<a\" inside a value starts no anchor", "<a title=\"<a\" href=\"http://a.test/\">T</a>",
         {{"http://a.test/", "T"}}},
        {"a frame's document is its own", "<a href=\"/x\"><iframe srcdoc='<a href=\"http://a.test/\">F</a>'></iframe></a>",
         {}},
        {"a repeated attribute is dropped", "<a href=\"/x\" href=\"http://a.test/\">T</a>", {}},
        {"no link in running text", "<a href=\"/x\">see \"http://a.test/\" >here<b>b</b></a>", {}},
        // Comments end where a browser ends them.
        {"<!--> is a whole comment", "<!--><a href=\"http://a.test/\">A</a>", {{"http://a.test/", "A"}}},
        {"<!---> is a whole comment", "<!---><a href=\"http://a.test/\">A</a>", {{"http://a.test/", "A"}}},
        {"--!> ends a comment", "<!-- x --!><a href=\"http://a.test/\">A</a>", {{"http://a.test/", "A"}}},
        {"-- > does not", "<!-- x -- ><a href=\"http://a.test/\">A</a>-->", {hidden("http://a.test/", "A")}},
        {"a link in a comment", "<!-- <a href=\"http://a.test/\">A</a> -->", {hidden("http://a.test/", "A")}},
        {"\"<!--\" in a doctype opens no comment", "<!DOCTYPE x <!-- y><a href=\"http://a.test/\">A</a>",
         {{"http://a.test/", "A"}}},
        {"\"<!--\" in a processing instruction opens no comment", "<? x <!-- ?><a href=\"http://a.test/\">A</a>",
         {{"http://a.test/", "A"}}},
        {"a link in a doctype", "<!DOCTYPE <a href=\"http://a.test/\">A</a>", {}},
        // Text that is not markup.
        {"textarea", "<textarea><a href=\"http://a.test/\">A</a></textarea>", {hidden("http://a.test/", "A")}},
        {"after a textarea", "<textarea><a href=\"/x\"></TEXTAREA><a href=\"http://a.test/\">A</a>",
         {{"http://a.test/", "A"}}},
        {"title", "<title><a href=\"http://a.test/\">A</a></title>", {hidden("http://a.test/", "A")}},
        {"xmp", "<xmp><a href=\"http://a.test/\">A</a></xmp>", {hidden("http://a.test/", "A")}},
        {"plaintext", "<plaintext></plaintext><a href=\"http://a.test/\">A</a>", {hidden("http://a.test/", "A")}},
        {"CDATA in svg", "<svg><![CDATA[<a href=\"http://a.test/\">A</a>]]></svg>", {hidden("http://a.test/", "A")}},
        {"CDATA outside svg is a comment to the first >", "<![CDATA[<a href=\"http://a.test/\">A</a>]]>", {}},
        {"noscript holds markup", "<noscript><a href=\"http://a.test/\">A</a></noscript>", {{"http://a.test/", "A"}}},
        {"a classic script writes its anchors", "<script>w(\"<a href=\\\"http://a.test/\\\">A</a>\")</script>",
         {{"http://a.test/", "A"}}},
        {"a module does not", "<script type=module>w(\"<a href=\\\"http://a.test/\\\">A</a>\")</script>",
         {hidden("http://a.test/", "A")}},
        {"nor does JSON", "<script type=\"application/ld+json\">{\"h\": \"<a href=\\\"http://a.test/\\\">A</a>\"}</script>",
         {hidden("http://a.test/", "A")}},
        {"</SCRIPT> ends a script", "<script type=module>m()</SCRIPT><a href=\"http://a.test/\">A</a>",
         {{"http://a.test/", "A"}}},
        {"a comment in a classic script is the script's", "<script><!--\nw(\"<a href=\\\"http://a.test/\\\">A</a>\")\n//--></script>",
         {{"http://a.test/", "A"}}},
    };
    // Same comparison as the first table, labelled by name.
    for (const auto &c : cases)
        EXPECT_EQ(show(extractLinks(c.page)), show(c.links)) << c.name;
}

// Quorrel's own re-test page is its results text, not HTML: each line that begins with "<A"
// gives its link, although the "<Testing: " line before it is no tag a browser would close.
TEST(QuorrelLinkExtraction, ARetestPageIsReadByItsLines)
{
    // Results-text lines "<A\"url\" >anchor<" each give one link. The anchor ends at its first
    // "<", so "F < G<" yields "F ", and an empty anchor gets SuppliedAnchorName. The "<Testing: "
    // line must not swallow the line after it.
    const std::string page = "Start of test x\r\n\r\n<Testing: /w/a.htm\r\n"
                             "<A\"http://a.test/x\" >X<\r\n*Reason for Failure: HTTP Code 404 Not Found\r\n"
                             "<A\"ftp://f.test/\" >F < G<\r\n*Reason for Failure: Can't Find Named Host\r\n"
                             "<A\"https://a.test/y\" ><\r\n*HTTP Code 200 OK\r\n"
                             ">Results for /w/a.htm: URLs tested: 3. URL errors: 3.\r\n";
    const auto links = extractLinks(page);
    EXPECT_EQ(show(links), "[http://a.test/x|X][ftp://f.test/|F ][https://a.test/y|" + std::string(SuppliedAnchorName) + "]");
    ASSERT_EQ(links.size(), 3u);
    // offset and length point at the URL's own bytes in the page, without the quotes around it.
    EXPECT_EQ(page.substr(links[1].offset, links[1].length), "ftp://f.test/");
}

// Where each link stands in the page's bytes, line breaks counted: the repair changes exactly
// that place.
TEST(QuorrelLinkExtraction, PlaceOfEachLinkInThePage)
{
    struct Case {
        const char *name;
        std::string page;
        std::size_t offset, length;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"on one line", "<p>\r\n<a href=\"http://a.test/\">A</a>", 14, 14, true},
        {"after a lone CR and an LF", "<p>\r<i>\n<A\rHREF=\"http://a.test/\">A</A>", 17, 14, true},
        {"line break before the closing quote", "<a href=\"http://a.test/x\r\n \">A</a>", 9, 15, true},
        {"line break right before", "<a href=\r\nhttp://a.test/\">A</a>", 10, 14, true},
        {"line break before the last character", "<a href=\"http://a.test/\r\nx\">A</a>", 9, 17, false},
        {"line break inside", "<a\r\nhref=\"http://a.test/\r\nsplit\">Two</a>", 10, 21, false},
        {"in the query of a relative link", "<a href=\"/go?u=http://a.test/\">A</a>", 15, 14, true},
        {"in a script's string", "w(\"<a href=\\\"http://a.test/\\\">A</a>\")", 13, 14, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto links = extractLinks(c.page);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].offset, c.offset);
        EXPECT_EQ(links[0].length, c.length);
        // In these rows standsWhole is false exactly when a line break lies inside the link's
        // span.
        EXPECT_EQ(links[0].standsWhole(), c.whole);
    }
    // Two links, the second after several line breaks.
    const auto two = extractLinks("<a href=\"http://x.test/\">X</a>\r\n\r\n\n<a href=\"http://y.test/\">Y</a>");
    ASSERT_EQ(two.size(), 2u);
    // The first anchor takes 9+14+2+1+4=30 bytes and the five line-break bytes bring it to 35, so
    // the second link starts at 35+9=44.
    EXPECT_EQ(two[0].offset, 9u);
    EXPECT_EQ(two[1].offset, 44u);
}

TEST(QuorrelLinkExtraction, LongLinesLoseNothing)
{
    // Anchors far longer than any fixed reading piece: each link is found whole.
    std::string page;
    // Both the title and the URL are 3000 bytes long, so every anchor runs far past any small read
    // size.
    const std::string filler(3000, 'x');
    for (int i = 0; i < 3; ++i)
        page += "<a title=\"" + filler + "\" href=\"http://long.test/" + filler + std::to_string(i) + "\">L" +
                std::to_string(i) + "</a>";
    const auto links = extractLinks(page);
    ASSERT_EQ(links.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(links[i].url, "http://long.test/" + filler + std::to_string(i));
        EXPECT_EQ(links[i].anchor, "L" + std::to_string(i));
    }
}

TEST(QuorrelLinkExtraction, UrlParts)
{
    struct Case {
        std::string url;
        std::string host, port, path;
    };
    // Default ports are 80, 21 and 443. The port text is kept as written ("000"), and an empty
    // port after ":" falls back to the default. A fragment is dropped, the query is kept, and a
    // missing path becomes "/". ".." never climbs above "/", and %2e counts as a dot. A trailing
    // ".." keeps its slash. The user part is cut at the last "@" before the path. For ftp a
    // backslash stays as it is.
    const std::vector<Case> cases = {
        {"http://Host.Test/Dir/Page.html#part", "Host.Test", "80", "/Dir/Page.html"},
        {"http://host.test", "host.test", "80", "/"},
        {"http://host.test:8080/x?q=1#f", "host.test", "8080", "/x?q=1"},
        {"http://host.test:/x", "host.test", "80", "/x"},
        {"http://", "", "80", ""},
        {"ftp://f.test/pub", "f.test", "21", "/pub"},
        {"ftp://f.test:2121", "f.test", "2121", "/"},
        // As a browser reads them: a query without a path, "\" as "/", dot segments resolved,
        // a user name and password dropped, https on its own port.
        {"http://host.test?x=1#f", "host.test", "80", "/?x=1"},
        {"http://host.test#f", "host.test", "80", "/"},
        {"http://host.test\\dir\\a.html?q=\\x", "host.test", "80", "/dir/a.html?q=\\x"},
        {"http:\\\\host.test\\a", "host.test", "80", "/a"},
        {"http://host.test/a/../b", "host.test", "80", "/b"},
        {"http://host.test/a/./b/.", "host.test", "80", "/a/b/"},
        {"http://host.test/a/%2e%2E/b?c/../d", "host.test", "80", "/b?c/../d"},
        {"http://host.test/../..", "host.test", "80", "/"},
        {"http://host.test/a/b/..", "host.test", "80", "/a/"},
        {"http://host.test/a/b/%2E%2e?q", "host.test", "80", "/a/?q"},
        {"https://host.test\\a\\b\\..\\c", "host.test", "443", "/a/c"},
        {"http://host.test:000/x", "host.test", "000", "/x"},
        {"http://user:pw@host.test/x", "host.test", "80", "/x"},
        {"http://user:pw@host.test:8080", "host.test", "8080", "/"},
        {"http://a@b@host.test?q@r", "host.test", "80", "/?q@r"},
        {"http://[::1]:8080/x", "[::1]", "8080", "/x"},
        {"https://s.test/x", "s.test", "443", "/x"},
        {"HTTPS://s.test:8443", "s.test", "8443", "/"},
        {"https://", "", "443", ""},
        {"ftp://f.test/a\\b", "f.test", "21", "/a\\b"},
    };
    for (const auto &c : cases) {
        const Scheme s = schemeOf(c.url);
        EXPECT_EQ(hostFromUrl(c.url, s), c.host) << c.url;
        EXPECT_EQ(portFromUrl(c.url, s), c.port) << c.url;
        EXPECT_EQ(pathFromUrl(c.url, s), c.path) << c.url;
    }
    // The parts of what a browser requests for a link as written.
    const std::vector<Case> written = {
        {"http://h.test/fish&amp;chips.html", "h.test", "80", "/fish&chips.html"},
        {"http://h.test/a b?c d&amp;e=&quot;f&quot;#g h", "h.test", "80", "/a%20b?c%20d&e=%22f%22"},
        {"http://h&#46;test:80&#56;0/x\t/y", "h.test", "8080", "/x/y"},
        {"http://h.test/caf\xc3\xa9?q=&#x263A;", "h.test", "80", "/caf%C3%A9?q=%E2%98%BA"},
        {"http://h.test/100%25?a=%20", "h.test", "80", "/100%25?a=%20"},
        {"http://h.test\\a b\\c?d\\e f", "h.test", "80", "/a%20b/c?d\\e%20f"},
        {"https://h.test\\a b\\..\\c?d\\e", "h.test", "443", "/c?d\\e"},
    };
    // requestUrl turns the link as written into what is requested. It decodes entities ("80&#56;0"
    // becomes port 8080) and drops tabs. It percent-encodes blanks, quotes and non-ASCII UTF-8
    // bytes, but leaves an existing "%25" alone. In an http query a backslash is kept rather than
    // turned into "/".
    for (const auto &c : written) {
        const std::string url = requestUrl(c.url);
        const Scheme s = schemeOf(url);
        EXPECT_EQ(hostFromUrl(url, s), c.host) << c.url;
        EXPECT_EQ(portFromUrl(url, s), c.port) << c.url;
        EXPECT_EQ(pathFromUrl(url, s), c.path) << c.url;
    }
    // The scheme is read without regard to letter case.
    EXPECT_EQ(schemeOf("FTP://x"), Scheme::Ftp);
    EXPECT_EQ(schemeOf("http://x"), Scheme::Http);
    EXPECT_EQ(schemeOf("hTtPs://x"), Scheme::Https);
}

TEST(QuorrelLinkExtraction, HtmlFileNames)
{
    // As these cases show, a path counts when a name part contains .htm, .html or .shtml, even
    // before ".bak" or in a folder name. A bare ".htm" does not count.
    EXPECT_TRUE(isHtmlPath("/w/page.htm"));
    EXPECT_TRUE(isHtmlPath("/w/page.HTML"));
    EXPECT_TRUE(isHtmlPath("/w/page.shtml"));
    EXPECT_TRUE(isHtmlPath("/w/page.htm.bak"));
    EXPECT_TRUE(isHtmlPath("/w/site.html/notes.txt"));
    EXPECT_FALSE(isHtmlPath("/w/page.txt"));
    EXPECT_FALSE(isHtmlPath(".htm"));
}

TEST(QuorrelLinkExtraction, FolderAndTreeOrder)
{
    // The tree mixes a hidden folder, a folder named like a page, and symlinks to a file and to a
    // folder, so the scans' rules about each can be seen.
    wst::TempHome home;
    namespace fs = std::filesystem;
    const fs::path root = home.path() / "site";
    auto touch = [](const fs::path &p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    };
    touch(root / "b.htm");
    touch(root / "a.html");
    touch(root / "notes.txt");
    touch(root / "alpha" / "one.htm");
    touch(root / "beta" / "two.shtml");
    touch(root / "beta" / "deep" / "three.htm");
    touch(root / ".hidden" / "no.htm");
    fs::create_directories(root / "dir.htm");
    fs::create_symlink(root / "a.html", root / "link.htm");
    fs::create_directory_symlink(root / "alpha", root / "zlink");

    const QString r = QString::fromStdString(root.string());
    QStringList flat;
    // Only plain HTML-named files directly in the folder are listed, by name: notes.txt, the
    // dir.htm folder, the link.htm symlink and all subfolders are left out.
    addHtmlFilesInDir(flat, r);
    EXPECT_EQ(flat, QStringList({r + "/a.html", r + "/b.htm"}));

    QStringList tree;
    // Each folder lists its own files first, then its subfolders from last to first, each handled
    // the same way: beta's file comes before beta/deep. The hidden folder and the zlink folder
    // symlink are skipped.
    addHtmlFilesRecursive(tree, r);
    // Own files first, then the subfolders from the last to the first.
    EXPECT_EQ(tree, QStringList({r + "/a.html", r + "/b.htm", r + "/beta/two.shtml", r + "/beta/deep/three.htm",
                                 r + "/alpha/one.htm"}));
}
