#include "quorrel/core/link_extraction.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <fstream>

using namespace quorrel;

namespace {

struct ExtractCase {
    const char *name;
    std::string page;
    std::vector<ExtractedLink> links;
};

std::string show(const std::vector<ExtractedLink> &links)
{
    std::string s;
    for (const auto &l : links)
        s += "[" + l.url + "|" + l.anchor + "]";
    return s;
}

} // namespace

TEST(QuorrelLinkExtraction, TableOfPages)
{
    const std::vector<ExtractCase> cases = {
        {"absolute http link with text", "<p><A HREF=\"http://a.test/x.html\">Page</A></p>",
         {{"http://a.test/x.html", "Page"}}},
        {"mixed case kept", "<a href=\"HTTP://Mixed.Test/Path#frag\">Mixed</a>",
         {{"HTTP://Mixed.Test/Path#frag", "Mixed"}}},
        {"image only anchor gets supplied name", "<a href=\"http://a.test/\"><img src=\"x.gif\"></a>",
         {{"http://a.test/", SuppliedAnchorName}}},
        {"relative link yields nothing", "<a href=\"page.html\">Rel</a>", {}},
        {"unquoted absolute link yields nothing", "<a href=http://a.test/>Bare</a>", {}},
        {"unquoted, then an attribute", "<a href=http://s.test/x title=\"t\">T</a>", {}},
        {"unquoted, ended by >", "<a href=http://s.test/x>say \"hi\" <b>x</b></a>", {}},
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
    for (const auto &c : cases)
        EXPECT_EQ(show(extractLinks(c.page)), show(c.links)) << c.name;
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
        EXPECT_EQ(links[0].standsWhole(), c.whole);
    }
    // Two links, the second after several line breaks.
    const auto two = extractLinks("<a href=\"http://x.test/\">X</a>\r\n\r\n\n<a href=\"http://y.test/\">Y</a>");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].offset, 9u);
    EXPECT_EQ(two[1].offset, 44u);
}

TEST(QuorrelLinkExtraction, LongLinesLoseNothing)
{
    // Anchors far longer than any fixed reading piece: each link is found whole.
    std::string page;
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
    const std::vector<Case> cases = {
        {"http://Host.Test/Dir/Page.html#part", "Host.Test", "80", "/Dir/Page.html"},
        {"http://host.test", "host.test", "80", "/"},
        {"http://host.test:8080/x?q=1#f", "host.test", "8080", "/x?q=1"},
        {"http://host.test:/x", "host.test", "80", "/x"},
        {"http://", "", "80", ""},
        {"ftp://f.test/pub", "f.test", "21", "/pub"},
        {"ftp://f.test:2121", "f.test", "2121", "/"},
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
    };
    for (const auto &c : written) {
        const std::string url = requestUrl(c.url);
        const Scheme s = schemeOf(url);
        EXPECT_EQ(hostFromUrl(url, s), c.host) << c.url;
        EXPECT_EQ(portFromUrl(url, s), c.port) << c.url;
        EXPECT_EQ(pathFromUrl(url, s), c.path) << c.url;
    }
    EXPECT_EQ(schemeOf("FTP://x"), Scheme::Ftp);
    EXPECT_EQ(schemeOf("http://x"), Scheme::Http);
}

TEST(QuorrelLinkExtraction, HtmlFileNames)
{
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
    addHtmlFilesInDir(flat, r);
    EXPECT_EQ(flat, QStringList({r + "/a.html", r + "/b.htm"}));

    QStringList tree;
    addHtmlFilesRecursive(tree, r);
    // Own files first, then the subfolders from the last to the first.
    EXPECT_EQ(tree, QStringList({r + "/a.html", r + "/b.htm", r + "/beta/two.shtml", r + "/beta/deep/three.htm",
                                 r + "/alpha/one.htm"}));
}
