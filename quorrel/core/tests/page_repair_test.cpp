#include "quorrel/core/page_repair.h"

#include "quorrel/core/link_extraction.h"
#include "quorrel/core/log_files.h"
#include "quorrel/core/repair_text.h"
#include "suite/regular_file.h"
#include "recording_prompter.h"

#include "suite/process_setup.h"
#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quorrel;
namespace fs = std::filesystem;

namespace {

const std::string Page =
    "<html>\r\n"
    "<a href=\"http://s.test/bc\">Longer</a>\r\n"
    "<a href=\"http://s.test/b\">One</a> <a href=\"http://s.test/two\">Two</a>\r\n"
    "text http://s.test/b bare\n"
    "<a href=\"http://s.test/last\">Last</a>\n"
    "</html>";

std::string read(const fs::path &p)
{
    std::string bytes;
    suite::readWholeFile(QString::fromStdString(p.string()), bytes);
    return bytes;
}

void write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string linkLine(const std::string &url)
{
    return "\"" + url + "\" >x<\r\n*Reason for Failure: HTTP Code 404 Not Found\r\n";
}

std::string logFor(const fs::path &page, const std::vector<std::string> &urls, bool finished = true)
{
    std::string log = "Start of test x\r\n\r\n<Testing: " + page.string() + "\r\n";
    for (const auto &u : urls)
        log += linkLine(u);
    if (finished)
        log += ">Results for " + page.string() + ": URLs tested: 9. URL errors: 3.\r\n\r\n";
    return log;
}

struct stat statOf(const fs::path &p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

mode_t modeOf(const fs::path &p)
{
    return statOf(p).st_mode & 0777;
}

// A group other than the effective one that this user may give a file, or -1.
gid_t otherGroup()
{
    if (::geteuid() == 0)
        return ::getegid() + 4321;
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return static_cast<gid_t>(-1);
}

// Each page, its one link disabled, reads as given.
void expectDisabled(const std::vector<std::pair<std::string, std::string>> &cases)
{
    for (const auto &[page, disabled] : cases) {
        SCOPED_TRACE(page);
        const auto links = extractLinks(page);
        ASSERT_EQ(links.size(), 1u);
        RepairText text(page);
        text.disableLine(links[0]);
        EXPECT_EQ(text.text(), disabled);
    }
}

class QuorrelRepairTest : public ::testing::Test {
protected:
    fs::path site() const { return home.path() / "site.v2"; }
    wst::TempHome home;
    test::RecordingPrompter prompter;
    PageRepair repair{prompter};
};

TEST_F(QuorrelRepairTest, BothTypesByteForByte)
{
    struct Case {
        RepairType type;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {RepairType::DisableLine,
         "<html>\r\n"
         "<a href=\"http://s.test/bc\">Longer</a>\r\n"
         "<!--<a href=\"http://s.test/b\">One</a> <a href=\"http://s.test/two\">Two</a>-->\r\n"
         "text http://s.test/b bare\n"
         "<!--<a href=\"http://s.test/last\">Last</a>-->\n"
         "</html>"},
        {RepairType::ReplaceUrl,
         "<html>\r\n"
         "<a href=\"http://s.test/bc\">Longer</a>\r\n"
         "<a href=\"page\">One</a> <a href=\"page\">Two</a><!--http://s.test/b--><!--http://s.test/two-->\r\n"
         "text http://s.test/b bare\n"
         "<a href=\"page\">Last</a><!--http://s.test/last-->\n"
         "</html>"},
    };
    // A page without an extension in a folder whose name holds a dot: the backup and the working
    // copy stay beside it.
    const fs::path page = site() / "page";
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        prompter.messages.clear();
        write(page, Page);
        ::chmod(page.c_str(), 0604);
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/b", "http://s.test/two", "http://s.test/last"}), c.type));
        EXPECT_EQ(read(page), c.expected);
        EXPECT_EQ(read(site() / "page.bak"), Page);
        EXPECT_EQ(modeOf(page), 0604u);
        EXPECT_FALSE(fs::exists(site() / "page.t~p"));
        EXPECT_FALSE(fs::exists(home.path() / "site.bak"));
        EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        EXPECT_EQ(prompter.icons.back(), Prompter::Icon::Information);
    }
}

// The repair finds a link where extraction found it, and only there: every shape of link that
// extraction reports is repaired with both types, beside every other mention of the same text
// (earlier in the page, or on the same line before it), which stays as it was. The replacement
// takes only the URL itself and keeps whatever the listed text ran on into.
TEST_F(QuorrelRepairTest, EveryExtractedShapeIsRepairedBesideEveryOtherMention)
{
    struct Shape {
        const char *name;
        std::string line;      // the anchor as the page holds it; "@" is where a mention on the same line goes
        std::string listed;    // what extraction reports, and so the log lists
        std::string disabled;  // the line after a DisableLine repair
        std::string replaced;  // the line after a ReplaceUrl repair
        // Whether the line holds more than the link and markup that opens and closes on it, so
        // that only the link's element is disabled, whatever stands before it on the line.
        bool more = false;
        // The line after a DisableLine repair where text or another link stands before the link
        // on its line; empty: `disabled` with the "@" of its first "<!--@" moved before the
        // comment.
        std::string element = {};
    };
    const std::vector<Shape> shapes = {
        {"quoted", "@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u\">Q</a>-->", "@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
        {"no opening quote", "@<a href=http://s.test/x.html\">X</a>", "http://s.test/x.html",
         "<!--@<a href=http://s.test/x.html\">X</a>-->", "@<a href=page.htm\">X</a><!--http://s.test/x.html-->"},
        // An unquoted value is the link as a browser reads it; its replacement is quoted.
        {"unquoted", "@<a href=http://s.test/u>Q</a>", "http://s.test/u", "<!--@<a href=http://s.test/u>Q</a>-->",
         "@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
        {"unquoted, then an attribute", "@<a href=HTTPS://s.test/a'b title=t>Q</a>", "HTTPS://s.test/a'b",
         "<!--@<a href=HTTPS://s.test/a'b title=t>Q</a>-->", "@<a href=\"page.htm\" title=t>Q</a><!--HTTPS://s.test/a'b-->"},
        {"unquoted, inside a relative link", "@<a href=/go?u=http://s.test/u>B</a>", "http://s.test/u",
         "<!--@<a href=/go?u=http://s.test/u>B</a>-->", "@<a href=/go?u=page.htm>B</a><!--http://s.test/u-->"},
        {"blank before", "@<a href=\" http://s.test/u\">A</a>", "http://s.test/u",
         "<!--@<a href=\" http://s.test/u\">A</a>-->", "@<a href=\" page.htm\">A</a><!--http://s.test/u-->"},
        {"inside a relative link", "@<a href=\"/go?u=http://s.test/u\">B</a>", "http://s.test/u",
         "<!--@<a href=\"/go?u=http://s.test/u\">B</a>-->", "@<a href=\"/go?u=page.htm\">B</a><!--http://s.test/u-->"},
        {"blanks after", "@<a href=\"http://s.test/u \t\">T</a>", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u \t\">T</a>-->", "@<a href=\"page.htm \t\">T</a><!--http://s.test/u-->"},
        {"upper case", "@<A HREF=\"HTTP://S.test/Up\">Up</A>", "HTTP://S.test/Up",
         "<!--@<A HREF=\"HTTP://S.test/Up\">Up</A>-->", "@<A HREF=\"page.htm\">Up</A><!--HTTP://S.test/Up-->"},
        {"ftp", "@<a href=\"ftp://s.test/f\">F</a>", "ftp://s.test/f", "<!--@<a href=\"ftp://s.test/f\">F</a>-->",
         "@<a href=\"page.htm\">F</a><!--ftp://s.test/f-->"},
        {"http after ftp in one anchor", "@<a title=\"ftp://s.test/f\" href=\"http://s.test/u\">Both</a>",
         "http://s.test/u", "<!--@<a title=\"ftp://s.test/f\" href=\"http://s.test/u\">Both</a>-->",
         "@<a title=\"ftp://s.test/f\" href=\"page.htm\">Both</a><!--http://s.test/u-->"},
        // A tag that goes on to the next line, or began on the line before, is commented whole
        // with its lines; the comment of a replaced link goes after the tag.
        {"quote on the next line", "@<a href=\"http://s.test/u\r\n\">E</a>", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u\r\n\">E</a>-->", "@<a href=\"page.htm\r\n\"><!--http://s.test/u-->E</a>"},
        {"anchor begun on the line before", "@<a\r\nhref=\"http://s.test/u\">S</a>", "http://s.test/u",
         "<!--@<a\r\nhref=\"http://s.test/u\">S</a>-->", "@<a\r\nhref=\"page.htm\">S</a><!--http://s.test/u-->"},
        // Comments: a link a browser does not see stays as it is; around a link it sees, the
        // page's own comments stay whole and nothing of the line shows.
        {"commented out on its line", "<!-- @<a href=\"http://s.test/u\">old</a> -->", "http://s.test/u",
         "<!-- @<a href=\"http://s.test/u\">old</a> -->", "<!-- @<a href=\"http://s.test/u\">old</a> -->"},
        {"disabled by an earlier repair", "<!--@<a href=\"http://s.test/u\">Q</a>-->", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u\">Q</a>-->", "<!--@<a href=\"http://s.test/u\">Q</a>-->", false,
         "<!--@<a href=\"http://s.test/u\">Q</a>-->"},
        {"commented out across lines", "<!--\r\n@<a href=\"http://s.test/u\">old</a>\r\n-->", "http://s.test/u",
         "<!--\r\n@<a href=\"http://s.test/u\">old</a>\r\n-->", "<!--\r\n@<a href=\"http://s.test/u\">old</a>\r\n-->"},
        {"a comment of its own on the line", "<p>@<a href=\"http://s.test/u\">c</a> <!-- note --> more</p>",
         "http://s.test/u", "<p>@<!--<a href=\"http://s.test/u\">c</a>--> <!-- note --> more</p>",
         "<p>@<a href=\"page.htm\">c</a> <!-- note --> more</p><!--http://s.test/u-->", true},
        {"a comment begun on the line before", "<!-- note\r\nend -->@<a href=\"http://s.test/u\">c</a>",
         "http://s.test/u", "<!-- note\r\nend --><!--@<a href=\"http://s.test/u\">c</a>-->",
         "<!-- note\r\nend -->@<a href=\"page.htm\">c</a><!--http://s.test/u-->"},
        {"a comment going on to the next line", "@<a href=\"http://s.test/u\">c</a> <!-- note\r\nend -->",
         "http://s.test/u", "<!--@<a href=\"http://s.test/u\">c</a> --><!-- note\r\nend -->",
         "@<a href=\"page.htm\">c</a> <!--http://s.test/u--><!-- note\r\nend -->", false,
         "@<!--<a href=\"http://s.test/u\">c</a>--> <!-- note\r\nend -->"},
        {"text holding -->", "<p>a --> b @<a href=\"http://s.test/u\">c</a></p>", "http://s.test/u",
         "<p>a --> b @<!--<a href=\"http://s.test/u\">c</a>--></p>",
         "<p>a --> b @<a href=\"page.htm\">c</a></p><!--http://s.test/u-->", true},
        {"text beginning with >", "> @<a href=\"http://s.test/u\">c</a>", "http://s.test/u",
         "> @<!--<a href=\"http://s.test/u\">c</a>-->", "> @<a href=\"page.htm\">c</a><!--http://s.test/u-->", true},
        {"<!-- inside a value", "@<a title=\"<!--\" href=\"http://s.test/u\">T</a>", "http://s.test/u",
         "<!--@<a title=\"<!--\" href=\"http://s.test/u\">T</a>-->",
         "@<a title=\"<!--\" href=\"page.htm\">T</a><!--http://s.test/u-->"},
        // A link written in a script's string keeps its escaped quote; each line of the script is
        // commented on its own, which comments it for the script too. A comment that hides a
        // script from old browsers does not hide it from a browser.
        {"in a script's string", "<script>\r\ndocument.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");\r\n</script>",
         "http://s.test/js.html",
         "<script>\r\n<!--document.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");-->\r\n</script>",
         "<script>\r\ndocument.write(\"@<a href=\\\"page.htm\\\">js</a>\");<!--http://s.test/js.html-->\r\n</script>"},
        {"in a script hidden in a comment",
         "<script><!--\r\ndocument.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");\r\n//--></script>",
         "http://s.test/js.html",
         "<script><!--\r\n<!--document.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");-->\r\n//--></script>",
         "<script><!--\r\ndocument.write(\"@<a href=\\\"page.htm\\\">js</a>\");<!--http://s.test/js.html-->\r\n//--></script>"},
        {"noscript begun on the line", "<noscript>@<a href=\"http://s.test/u\">N</a>\r\n</noscript>", "http://s.test/u",
         "<noscript><!--@<a href=\"http://s.test/u\">N</a>-->\r\n</noscript>",
         "<noscript>@<a href=\"page.htm\">N</a><!--http://s.test/u-->\r\n</noscript>", true},
        {"script on its line", "<script>document.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");</script>",
         "http://s.test/js.html",
         "<script><!--document.write(\"@<a href=\\\"http://s.test/js.html\\\">js</a>\");--></script>",
         "<script>document.write(\"@<a href=\\\"page.htm\\\">js</a>\");</script><!--http://s.test/js.html-->"},
        // A single-quoted value ends at its quote, as a browser reads it; a ">" inside it does not
        // end the tag.
        {"single-quoted", "@<a href='http://s.test/x' title=\"t\">T</a>", "http://s.test/x",
         "<!--@<a href='http://s.test/x' title=\"t\">T</a>-->",
         "@<a href='page.htm' title=\"t\">T</a><!--http://s.test/x-->"},
        {"single-quoted, with >", "@<a href='http://s.test/x>y' title='a>b'>T</a>", "http://s.test/x>y",
         "<!--@<a href='http://s.test/x>y' title='a>b'>T</a>-->",
         "@<a href='page.htm' title='a>b'>T</a><!--http://s.test/x>y-->"},
        // Where a double quote opens the link, extraction took the value whole up to its closing
        // quote, and the replacement takes all of it.
        {"quoted, with a blank", "@<a href=\"http://s.test/my page.html\">M</a>", "http://s.test/my page.html",
         "<!--@<a href=\"http://s.test/my page.html\">M</a>-->",
         "@<a href=\"page.htm\">M</a><!--http://s.test/my page.html-->"},
        {"quoted, with an apostrophe", "@<a href=\"http://s.test/it's.html\">I</a>", "http://s.test/it's.html",
         "<!--@<a href=\"http://s.test/it's.html\">I</a>-->",
         "@<a href=\"page.htm\">I</a><!--http://s.test/it's.html-->"},
        {"quoted, with <", "@<a href=\"http://s.test/a<b\">L</a>", "http://s.test/a<b",
         "<!--@<a href=\"http://s.test/a<b\">L</a>-->", "@<a href=\"page.htm\">L</a><!--http://s.test/a<b-->"},
        {"quoted, with a tab", "@<a href=\"http://s.test/a\tb.html\">T</a>", "http://s.test/a\tb.html",
         "<!--@<a href=\"http://s.test/a\tb.html\">T</a>-->",
         "@<a href=\"page.htm\">T</a><!--http://s.test/a\tb.html-->"},
        {"quoted in url()", "@<a href=\"#\" style='background:url(\"http://s.test/a b.png\")'>S</a>",
         "http://s.test/a b.png", "<!--@<a href=\"#\" style='background:url(\"http://s.test/a b.png\")'>S</a>-->",
         "@<a href=\"#\" style='background:url(\"page.htm\")'>S</a><!--http://s.test/a b.png-->"},
        {"single-quoted, with a blank", "@<a href='http://s.test/my doc.html' title=\"t\">D</a>",
         "http://s.test/my doc.html", "<!--@<a href='http://s.test/my doc.html' title=\"t\">D</a>-->",
         "@<a href='page.htm' title=\"t\">D</a><!--http://s.test/my doc.html-->"},
        {"url() in a style", "@<a href=\"#\" style=\"background:url(http://s.test/a.png)\">S</a>",
         "http://s.test/a.png)", "<!--@<a href=\"#\" style=\"background:url(http://s.test/a.png)\">S</a>-->",
         "@<a href=\"#\" style=\"background:url(page.htm)\">S</a><!--http://s.test/a.png)-->"},
        // The element of a link in an image is the image; the anchor around it is another link.
        {"image in an anchor", "@<a href=\"local.htm\"><img src=\"http://s.test/i.gif\"></a>", "http://s.test/i.gif",
         "@<a href=\"local.htm\"><!--<img src=\"http://s.test/i.gif\">--></a>",
         "@<a href=\"local.htm\"><img src=\"page.htm\"></a><!--http://s.test/i.gif-->", true},
        {"area", "@<map><area href=\"http://s.test/u\" alt=\"a\"></map>", "http://s.test/u",
         "<!--@<map><area href=\"http://s.test/u\" alt=\"a\"></map>-->",
         "@<map><area href=\"page.htm\" alt=\"a\"></map><!--http://s.test/u-->", false,
         "@<map><!--<area href=\"http://s.test/u\" alt=\"a\">--></map>"},
        // A link a browser does not show as a link of the page is left: in text that is not
        // markup, and in a script that is not classic JavaScript, which a comment would break.
        {"in a textarea", "<textarea>@<a href=\"http://s.test/u\">T</a></textarea>", "http://s.test/u",
         "<textarea>@<a href=\"http://s.test/u\">T</a></textarea>",
         "<textarea>@<a href=\"http://s.test/u\">T</a></textarea>"},
        {"in a title", "<title>@<a href=\"http://s.test/u\">T</a></title>", "http://s.test/u",
         "<title>@<a href=\"http://s.test/u\">T</a></title>", "<title>@<a href=\"http://s.test/u\">T</a></title>"},
        {"in xmp", "<xmp>@<a href=\"http://s.test/u\">T</a></xmp>", "http://s.test/u",
         "<xmp>@<a href=\"http://s.test/u\">T</a></xmp>", "<xmp>@<a href=\"http://s.test/u\">T</a></xmp>"},
        {"after plaintext", "<plaintext>@<a href=\"http://s.test/u\">T</a>", "http://s.test/u",
         "<plaintext>@<a href=\"http://s.test/u\">T</a>", "<plaintext>@<a href=\"http://s.test/u\">T</a>"},
        {"in CDATA in svg", "<svg><![CDATA[@<a href=\"http://s.test/u\">T</a>]]></svg>", "http://s.test/u",
         "<svg><![CDATA[@<a href=\"http://s.test/u\">T</a>]]></svg>",
         "<svg><![CDATA[@<a href=\"http://s.test/u\">T</a>]]></svg>"},
        {"in a module", "<script type=\"module\">w(\"@<a href=\\\"http://s.test/u\\\">M</a>\");</script>",
         "http://s.test/u", "<script type=\"module\">w(\"@<a href=\\\"http://s.test/u\\\">M</a>\");</script>",
         "<script type=\"module\">w(\"@<a href=\\\"http://s.test/u\\\">M</a>\");</script>"},
        {"in JSON", "<script type=\"application/ld+json\">{\"h\": \"@<a href=\\\"http://s.test/u\\\">J</a>\"}</script>",
         "http://s.test/u", "<script type=\"application/ld+json\">{\"h\": \"@<a href=\\\"http://s.test/u\\\">J</a>\"}</script>",
         "<script type=\"application/ld+json\">{\"h\": \"@<a href=\\\"http://s.test/u\\\">J</a>\"}</script>"},
        // Beside a link that is seen, such text and its tags stay as they are, and the comment of a
        // replaced link goes where a browser reads markup.
        {"a module on the line", "@<a href=\"http://s.test/u\">Q</a><script type=\"module\">import \"./m.js\";</script>",
         "http://s.test/u", "<!--@<a href=\"http://s.test/u\">Q</a>--><script type=\"module\">import \"./m.js\";</script>",
         "@<a href=\"page.htm\">Q</a><script type=\"module\">import \"./m.js\";</script><!--http://s.test/u-->"},
        {"a textarea going on to the next line", "@<a href=\"http://s.test/u\">Q</a><textarea>x\r\ny</textarea>",
         "http://s.test/u", "<!--@<a href=\"http://s.test/u\">Q</a>--><textarea>x\r\ny</textarea>",
         "@<a href=\"page.htm\">Q</a><!--http://s.test/u--><textarea>x\r\ny</textarea>", true},
        {"a title going on to the next line", "@<a href=\"http://s.test/u\">Q</a><title>x\r\ny</TITLE>",
         "http://s.test/u", "<!--@<a href=\"http://s.test/u\">Q</a>--><title>x\r\ny</TITLE>",
         "@<a href=\"page.htm\">Q</a><!--http://s.test/u--><title>x\r\ny</TITLE>", true},
        // Nothing hidden is shown, nothing shown is hidden: the tags of a template, noscript or
        // hidden element that goes on past the line stay.
        {"template begun on the line", "<template>@<a href=\"http://s.test/u\">Q</a>\r\n<p>t</p></template>",
         "http://s.test/u", "<template><!--@<a href=\"http://s.test/u\">Q</a>-->\r\n<p>t</p></template>",
         "<template>@<a href=\"page.htm\">Q</a><!--http://s.test/u-->\r\n<p>t</p></template>", true},
        {"template ended on the line", "<template><p>t</p>\r\n@<a href=\"http://s.test/u\">Q</a></template>",
         "http://s.test/u", "<template><p>t</p>\r\n<!--@<a href=\"http://s.test/u\">Q</a>--></template>",
         "<template><p>t</p>\r\n@<a href=\"page.htm\">Q</a></template><!--http://s.test/u-->", true},
        {"hidden element begun on the line", "<div class=\"c\" hidden><p>@<a href=\"http://s.test/u\">Q</a></p>\r\n<p>h</p></div>",
         "http://s.test/u", "<div class=\"c\" hidden><p>@<!--<a href=\"http://s.test/u\">Q</a>--></p>\r\n<p>h</p></div>",
         "<div class=\"c\" hidden><p>@<a href=\"page.htm\">Q</a></p><!--http://s.test/u-->\r\n<p>h</p></div>", true},
        {"hidden element ended on the line", "<div hidden><div><p>h</p></div>\r\n@<a href=\"http://s.test/u\">Q</a></div> <i>x</i>",
         "http://s.test/u", "<div hidden><div><p>h</p></div>\r\n@<!--<a href=\"http://s.test/u\">Q</a>--></div> <i>x</i>",
         "<div hidden><div><p>h</p></div>\r\n@<a href=\"page.htm\">Q</a></div> <i>x</i><!--http://s.test/u-->", true},
        {"svg begun on the line", "@<a href=\"http://s.test/u\">Q</a><svg>\r\n<![CDATA[x]]></svg>", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u\">Q</a>--><svg>\r\n<![CDATA[x]]></svg>",
         "@<a href=\"page.htm\">Q</a><svg><!--http://s.test/u-->\r\n<![CDATA[x]]></svg>", true},
        {"a link that opens a hidden element", "@<a href=\"http://s.test/u\" hidden>Q\r\n</a>", "http://s.test/u",
         "<!--@<a href=\"http://s.test/u\" hidden>Q\r\n</a>-->", "@<a href=\"page.htm\" hidden>Q<!--http://s.test/u-->\r\n</a>",
         true},
        // Tags and comments end where a browser ends them.
        {"after </SCRIPT>", "<script>s()</SCRIPT>@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<script><!--s()--></SCRIPT><!--@<a href=\"http://s.test/u\">Q</a>-->",
         "<script>s()</SCRIPT>@<a href=\"page.htm\">Q</a><!--http://s.test/u-->", false,
         "<script>s()</SCRIPT>@<!--<a href=\"http://s.test/u\">Q</a>-->"},
        {"after <!-->", "<!-->@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<!--><!--@<a href=\"http://s.test/u\">Q</a>-->", "<!-->@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
        {"after --!>", "<!-- x --!>@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<!-- x --!><!--@<a href=\"http://s.test/u\">Q</a>-->",
         "<!-- x --!>@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
        {"after a doctype holding <!--", "<!DOCTYPE x <!-- y>@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<!DOCTYPE x <!-- y><!--@<a href=\"http://s.test/u\">Q</a>-->",
         "<!DOCTYPE x <!-- y>@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
        {"after <? holding <!--", "<? x <!-- ?>@<a href=\"http://s.test/u\">Q</a>", "http://s.test/u",
         "<? x <!-- ?><!--@<a href=\"http://s.test/u\">Q</a>-->",
         "<? x <!-- ?>@<a href=\"page.htm\">Q</a><!--http://s.test/u-->"},
    };
    struct Mention {
        const char *name;
        std::string text;  // "%" stands for the listed text
        bool sameLine;     // before the anchor on its line, else on a line of its own before it
        bool shown;        // text or a link, which a browser shows: the link's line holds more
    };
    const std::vector<Mention> mentions = {
        {"none", "", false, false},
        {"a longer link", "<a href=\"%c\">Longer</a>", false, true},
        {"running text", "<p>We moved from %</p>", false, true},
        {"running text on the same line", "<p>We moved from %</p> ", true, true},
        {"another link's query", "<a href=\"http://r.test/go?to=%\">Go</a>", false, true},
        {"another link's query on the same line", "<a href=\"http://r.test/go?to=%\">Go</a> ", true, true},
        {"an image outside any anchor", "<img src=\"%\">", false, false},
        {"an image outside any anchor on the same line", "<img src=\"%\"> ", true, false},
    };
    auto fill = [](std::string text, const std::string &before) {
        text.replace(text.find('@'), 1, before);
        return text;
    };
    auto elementOnly = [](const Shape &shape) {
        if (!shape.element.empty())
            return shape.element;
        std::string text = shape.disabled;
        if (const auto at = text.find("<!--@"); at != std::string::npos)
            text.replace(at, 5, "@<!--");
        return text;
    };
    const fs::path page = site() / "page.htm";
    for (const auto &shape : shapes) {
        for (const auto &mention : mentions) {
            SCOPED_TRACE(std::string(shape.name) + " / " + mention.name);
            std::string said = mention.text;
            if (const auto at = said.find('%'); at != std::string::npos)
                said.replace(at, 1, shape.listed);
            const std::string before = mention.sameLine ? said : "";
            const std::string head = "<html>\r\n" + (mention.sameLine || said.empty() ? "" : said + "\r\n");
            const std::string text = head + fill(shape.line, before) + "\r\n</html>";
            const auto links = extractLinks(text);
            if (std::count_if(links.begin(), links.end(), [&](const auto &l) { return l.url == shape.listed; }) != 1) {
                ADD_FAILURE() << "extraction does not list " << shape.listed << " once";
                continue;
            }
            const bool element = mention.sameLine && (mention.shown || shape.more);
            for (const auto &[type, expected] : {std::pair{RepairType::DisableLine, element ? elementOnly(shape) : shape.disabled},
                                                  std::pair{RepairType::ReplaceUrl, shape.replaced}}) {
                write(page, text);
                fs::remove(site() / "page.bak");
                const ino_t inode = statOf(page).st_ino;
                prompter.messages.clear();
                EXPECT_TRUE(repair.run(logFor(page, {shape.listed}), type));
                EXPECT_EQ(read(page), head + fill(expected, before) + "\r\n</html>")
                    << static_cast<int>(type);
                // A page that needs no change is neither written nor backed up.
                const bool unchanged = expected == shape.line;
                EXPECT_EQ(statOf(page).st_ino == inode, unchanged);
                EXPECT_EQ(fs::exists(site() / "page.bak"), !unchanged);
                if (!unchanged) {
                    EXPECT_EQ(read(site() / "page.bak"), text);
                }
                EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
            }
        }
    }
}

// Comments that would change how the rest of the page is read are left out: inside svg a tag such
// as <p> or <img> leaves svg, so commented out it would turn the CDATA after it into text. The
// element's text and the link's own tag are commented; where even the link's tag would change the
// reading, the element stays.
TEST(QuorrelRepairText, CommentsThatWouldChangeWhatFollowsAreLeftOut)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<svg><p>We moved</p> <a href=\"http://s.test/u\">Q</a>\r\n<![CDATA[x]]></svg>",
         "<svg><p>We moved</p> <!--<a href=\"http://s.test/u\">Q</a>-->\r\n<![CDATA[x]]></svg>"},
        {"<svg><a href=\"http://s.test/u\"><p>Q</p></a>\r\n<![CDATA[x]]></svg>",
         "<svg><!--<a href=\"http://s.test/u\">--><p><!--Q--></p></a>\r\n<![CDATA[x]]></svg>"},
        {"<svg><a href=\"/x\"><img src=\"http://s.test/u\"></a>\r\n<![CDATA[x]]></svg>",
         "<svg><a href=\"/x\"><img src=\"http://s.test/u\"></a>\r\n<![CDATA[x]]></svg>"},
        // A tag that leaves svg stays a tag, so that the "<![CDATA[" after it stays a comment of
        // the page's own (with the tag commented, it would open a section that runs on).
        {"<svg><a href=\"http://s.test/u\">Q <b><![CDATA[a>b]]></a>\r\n",
         "<svg><!--<a href=\"http://s.test/u\">Q --><b><![CDATA[a><!--b]]>--></a>\r\n"},
        // Outside svg the link's element, or its whole line, goes.
        {"<p>We moved</p> <a href=\"http://s.test/u\">Q</a>\r\n<svg><![CDATA[x]]></svg>",
         "<p>We moved</p> <!--<a href=\"http://s.test/u\">Q</a>-->\r\n<svg><![CDATA[x]]></svg>"},
        {"<li><a href=\"http://s.test/u\">Q</a></li>\r\n<svg><![CDATA[x]]></svg>",
         "<!--<li><a href=\"http://s.test/u\">Q</a></li>-->\r\n<svg><![CDATA[x]]></svg>"},
    };
    expectDisabled(cases);
}

// Comments that each leave the page's reading alone may change it together: with both links'
// start tags commented, no "a" is open for the "</a>" inside svg to close, so the svg would go on
// and the plaintext after it would become running text. The second link then stays.
TEST(QuorrelRepairText, CommentsAreJudgedTogether)
{
    const std::string page = "<a http://\"><<a http://\"><svg></a><plaintext><";
    const auto links = extractLinks(page);
    ASSERT_EQ(links.size(), 2u);
    RepairText text(page);
    for (const auto &link : links)
        text.disableLine(link);
    EXPECT_EQ(text.text(), "<!--<a http://\">--><<a http://\"><svg></a><plaintext><");
}

// A second repair with the same log (Repair clicked twice, or the page tested again) finds the
// disabled link inside its comment and leaves the page as it is: no comment inside a comment, and
// the backup keeps the original. A link whose text holds "-->" is hidden whole by both types.
TEST_F(QuorrelRepairTest, ARepairedPageIsNotRepairedAgainAndNoCommentEndsEarly)
{
    struct Case {
        const char *name;
        RepairType type;
        std::string text, listed, once;
        bool foundAgain;  // the second repair still finds the link (inside its comment)
    };
    const std::vector<Case> cases = {
        {"disable", RepairType::DisableLine, "<LI><A HREF=\"http://s.test/u\">U</A></LI>\r\n", "http://s.test/u",
         "<!--<LI><A HREF=\"http://s.test/u\">U</A></LI>-->\r\n", true},
        {"disable, --> in the link", RepairType::DisableLine, "<a href=\"http://s.test/a-->b\">c</a>\n",
         "http://s.test/a-->b", "<!--<a href=\"http://s.test/a--><!--b\">c</a>-->\n", false},
        {"replace, --> in the link", RepairType::ReplaceUrl, "<a href=\"http://s.test/a-->b\">c</a>\n",
         "http://s.test/a-->b", "<a href=\"page.htm\">c</a><!--http://s.test/a--><!--b-->\n", false},
        {"replace, --!> in the link", RepairType::ReplaceUrl, "<a href=\"http://s.test/a--!>b\">c</a>\n",
         "http://s.test/a--!>b", "<a href=\"page.htm\">c</a><!--http://s.test/a--!><!--b-->\n", false},
    };
    const fs::path page = site() / "page.htm";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(page, c.text);
        fs::remove(site() / "page.bak");
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(page, {c.listed}), c.type));
        EXPECT_EQ(read(page), c.once);
        const ino_t inode = statOf(page).st_ino;
        EXPECT_TRUE(repair.run(logFor(page, {c.listed}), c.type));
        EXPECT_EQ(read(page), c.once);
        EXPECT_EQ(statOf(page).st_ino, inode);
        EXPECT_EQ(read(site() / "page.bak"), c.text);
        const QString notFound =
            QString::fromStdString("We looked in file\n" + page.string() + "\nbut could not file the URL\n" + c.listed);
        EXPECT_EQ(prompter.messages,
                  c.foundAgain ? std::vector<QString>({"All URL repairs completed", "All URL repairs completed"})
                               : std::vector<QString>({"All URL repairs completed", notFound, "All URL repairs completed"}));
    }
}

// A repair is done once. A link in a classic script whose line an earlier repair commented out
// is seen as disabled, so the next repairs from the same log change nothing and the page is not
// rewritten; a later repair of another link of the page keeps the backup that holds the page as
// it was before the first repair.
TEST_F(QuorrelRepairTest, RepeatedRepairsKeepTheOriginalInTheBackup)
{
    const std::string text = "<p>Links</p>\n"
                             "<script>\n"
                             "  document.write('<a href=\"http://s.test/js\">JS</a>');\n"
                             "</script>\n"
                             "<ul>\n"
                             "<li><a href=\"http://s.test/b\">B</a></li>\n"
                             "</ul>\n";
    const std::string once = "<p>Links</p>\n"
                             "<script>\n"
                             "<!--  document.write('<a href=\"http://s.test/js\">JS</a>');-->\n"
                             "</script>\n"
                             "<ul>\n"
                             "<li><a href=\"http://s.test/b\">B</a></li>\n"
                             "</ul>\n";
    const std::string twice = "<p>Links</p>\n"
                              "<script>\n"
                              "<!--  document.write('<a href=\"http://s.test/js\">JS</a>');-->\n"
                              "</script>\n"
                              "<ul>\n"
                              "<!--<li><a href=\"http://s.test/b\">B</a></li>-->\n"
                              "</ul>\n";
    const fs::path page = site() / "page.htm";
    write(page, text);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/js"}), RepairType::DisableLine));
    EXPECT_EQ(read(page), once);
    const ino_t inode = statOf(page).st_ino;
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/js"}), RepairType::DisableLine));
        EXPECT_EQ(read(page), once);
        EXPECT_EQ(statOf(page).st_ino, inode);
    }
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/js", "http://s.test/b"}), RepairType::DisableLine));
    EXPECT_EQ(read(page), twice);
    EXPECT_EQ(read(site() / "page.bak"), text);
    EXPECT_EQ(prompter.messages, std::vector<QString>(4, "All URL repairs completed"));
}

// A byte-order mark stays the page's first bytes, so that the page keeps the charset it gives.
TEST(QuorrelRepairText, AByteOrderMarkStaysFirst)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bom + "<a href=\"http://s.test/u\">Q</a>\n<p>x</p>", bom + "<!--<a href=\"http://s.test/u\">Q</a>-->\n<p>x</p>"},
        {bom + "<p>See <a href=\"http://s.test/u\">Q</a>\n</p>", bom + "<p>See <!--<a href=\"http://s.test/u\">Q</a>-->\n</p>"},
        {bom + "<li><a href=\"http://s.test/u\">Q</a></li>", bom + "<!--<li><a href=\"http://s.test/u\">Q</a></li>-->"},
    };
    expectDisabled(cases);
}

// A link inside a frame's srcdoc belongs to the framed document, which no comment of this page can
// reach: extraction does not take it, so a log that lists it (an older program's) finds nothing,
// says so, and leaves the page as it was, neither rewritten nor backed up.
TEST_F(QuorrelRepairTest, ALinkInAFramesDocumentIsNotFoundAndThePageStays)
{
    const std::string text =
        "<a href=\"/frame.htm\"><iframe srcdoc='<a href=\"http://s.test/u\">F</a>\r\n<p>x</p>'></iframe></a>\r\n";
    const fs::path page = site() / "page.htm";
    for (const RepairType type : {RepairType::DisableLine, RepairType::ReplaceUrl}) {
        write(page, text);
        const ino_t inode = statOf(page).st_ino;
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/u"}), type));
        EXPECT_EQ(read(page), text);
        EXPECT_EQ(statOf(page).st_ino, inode);
        EXPECT_FALSE(fs::exists(site() / "page.bak"));
        EXPECT_EQ(prompter.messages,
                  std::vector<QString>({QString::fromStdString("We looked in file\n" + page.string() +
                                                               "\nbut could not file the URL\nhttp://s.test/u"),
                                        "All URL repairs completed"}));
    }
}

// The comment that Replace leaves inside an anchor going on to the next line is no link to the
// next test: the repaired page holds no link but its own name, and a second repair finds nothing.
TEST_F(QuorrelRepairTest, AReplacedLinkIsNotReadAgainByTheNextTest)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a href=\"http://s.test/u\">Two\r\nlines <b class=\"x\">b</b></a>\r\n",
         "<a href=\"page.htm\">Two<!--http://s.test/u-->\r\nlines <b class=\"x\">b</b></a>\r\n"},
        {"<a href=\"http://s.test/u\"\r\n title=\"t\">Tag\r\n<img alt=\"i\" src=\"i.gif\"></a>\r\n",
         "<a href=\"page.htm\"\r\n title=\"t\"><!--http://s.test/u-->Tag\r\n<img alt=\"i\" src=\"i.gif\"></a>\r\n"},
        {"<p><a href=\"http://s.test/u\">Once</a> <a href=\"/x\">Two\r\n<b title=\"b\">b</b></a>\r\n",
         "<p><a href=\"page.htm\">Once</a> <a href=\"/x\">Two<!--http://s.test/u-->\r\n<b title=\"b\">b</b></a>\r\n"},
    };
    const fs::path page = site() / "page.htm";
    for (const auto &[text, replaced] : cases) {
        SCOPED_TRACE(text);
        write(page, text);
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/u"}), RepairType::ReplaceUrl));
        EXPECT_EQ(read(page), replaced);
        for (const ExtractedLink &link : extractLinks(read(page)))
            ADD_FAILURE() << "read again: " << link.url;
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/u"}), RepairType::ReplaceUrl));
        EXPECT_EQ(read(page), replaced);
        EXPECT_EQ(prompter.messages.size(), 3u);
    }
}

// A link that extraction reports across a line break cannot be repaired where it stands: it is
// not found, although its text stands whole later in the page, and the links after it are still
// found in their places.
TEST_F(QuorrelRepairTest, ALinkSplitAcrossLinesIsNotFoundAndLaterLinksStillAre)
{
    const std::string text = "<a href=\"http://s.test/a\r\nsplit\">A</a>\r\n"
                             "<a href=\"http://s.test/b\">B</a>\r\n"
                             "<p>See http://s.test/asplit</p>\r\n";
    const fs::path page = site() / "page.htm";
    write(page, text);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/asplit", "http://s.test/b"}), RepairType::DisableLine));
    EXPECT_EQ(read(page), "<a href=\"http://s.test/a\r\nsplit\">A</a>\r\n"
                          "<!--<a href=\"http://s.test/b\">B</a>-->\r\n"
                          "<p>See http://s.test/asplit</p>\r\n");
    EXPECT_EQ(prompter.messages,
              std::vector<QString>({QString::fromStdString("We looked in file\n" + page.string() +
                                                           "\nbut could not file the URL\nhttp://s.test/asplit"),
                                    "All URL repairs completed"}));
}

// A line ends at CR LF, at LF or at a lone CR, and keeps its own line end.
TEST_F(QuorrelRepairTest, EveryKindOfLineEndEndsALine)
{
    struct Case {
        const char *name;
        std::string a, b, c;  // the line ends after the three lines
    };
    const std::vector<Case> cases = {
        {"CR", "\r", "\r", "\r"},
        {"LF", "\n", "\n", "\n"},
        {"CR LF", "\r\n", "\r\n", "\r\n"},
        {"mixed", "\r", "\r\n", "\n"},
        {"CR before CR LF", "\r\r\n", "\r", ""},
    };
    const fs::path page = site() / "page.htm";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "<a href=\"http://s.test/a\">A</a>" + c.a + "<p>between</p>" + c.b +
                                 "<a href=\"http://s.test/b\">B</a>" + c.c;
        const std::vector<std::pair<RepairType, std::string>> types = {
            {RepairType::DisableLine, "<!--<a href=\"http://s.test/a\">A</a>-->" + c.a + "<p>between</p>" + c.b +
                                          "<!--<a href=\"http://s.test/b\">B</a>-->" + c.c},
            {RepairType::ReplaceUrl, "<a href=\"page.htm\">A</a><!--http://s.test/a-->" + c.a + "<p>between</p>" +
                                         c.b + "<a href=\"page.htm\">B</a><!--http://s.test/b-->" + c.c},
        };
        for (const auto &[type, expected] : types) {
            write(page, text);
            prompter.messages.clear();
            EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/a", "http://s.test/b"}), type));
            EXPECT_EQ(read(page), expected) << static_cast<int>(type);
            EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        }
    }
}

// The closing box's note on a backup kept under another name than the stem's.
QString keptNote(const fs::path &page, const fs::path &backup, const fs::path &taken, bool holds)
{
    return QString::fromStdString("The original of " + page.string() + " was kept in " + backup.string() + ": " +
                                  taken.string() + (holds ? " holds" : " may hold") + " the original of another page.");
}

// Pages of one stem repaired in one run (page.htm and page.html) each keep their own original:
// the first takes the stem's backup, a later one its whole name with ".bak", and the box says so.
// A page repaired twice in one run keeps the original it had before the run. When both names
// hold other pages' originals, the page's backup is "<name>-2.bak".
TEST_F(QuorrelRepairTest, EveryPageKeepsItsOwnOriginal)
{
    const fs::path htm = site() / "page.htm";
    const fs::path html = site() / "page.html";
    const std::string htmText = "<a href=\"http://s.test/a\">A</a>\n";
    const std::string htmlText = "<a href=\"http://s.test/b\">B</a>\n";
    write(htm, htmText);
    write(html, htmlText);
    const std::string log = logFor(htm, {"http://s.test/a"}) + logFor(html, {"http://s.test/b"}) +
                            logFor(htm, {"http://s.test/a"});
    EXPECT_TRUE(repair.run(log, RepairType::DisableLine));
    EXPECT_EQ(read(site() / "page.bak"), htmText);
    EXPECT_EQ(read(site() / "page.html.bak"), htmlText);
    EXPECT_EQ(read(htm), "<!--<a href=\"http://s.test/a\">A</a>-->\n");
    EXPECT_EQ(read(html), "<!--<a href=\"http://s.test/b\">B</a>-->\n");
    EXPECT_FALSE(fs::exists(site() / "page.htm.bak"));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed\n\n" +
                                                       keptNote(html, site() / "page.html.bak", site() / "page.bak", true)}));

    const fs::path a = site() / "a.htm";
    for (const char *name : {"a.htm.x", "a.html", "a.htm"})
        write(site() / name, std::string(name) + htmText);
    prompter.messages.clear();
    EXPECT_TRUE(repair.run(logFor(site() / "a.htm.x", {"http://s.test/a"}) +
                               logFor(site() / "a.html", {"http://s.test/a"}) + logFor(a, {"http://s.test/a"}),
                           RepairType::DisableLine));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed\n\n" +
                                                       keptNote(a, site() / "a.htm-2.bak", site() / "a.bak", true)}));
    EXPECT_EQ(read(site() / "a.htm.bak"), "a.htm.x" + htmText);
    EXPECT_EQ(read(site() / "a.bak"), "a.html" + htmText);
    EXPECT_EQ(read(site() / "a.htm-2.bak"), "a.htm" + htmText);
    EXPECT_EQ(read(a), "a.htm<!--<a href=\"http://s.test/a\">A</a>-->\n");
}

// Across repairs: index.htm and index.html share the stem's backup index.bak. A later repair of
// index.html never replaces index.htm's original there, whether the backup carries its page's
// mark or lost it (a copied site): it keeps its own original in index.html.bak and says so. A
// later repair of index.htm keeps its own marked backup, which holds the page as it was before
// the first repair. A lone page replaces an unmarked backup.
TEST_F(QuorrelRepairTest, ALaterRepairNeverReplacesAnotherPagesBackup)
{
    const fs::path htm = site() / "index.htm";
    const fs::path html = site() / "index.html";
    const fs::path bak = site() / "index.bak";
    const std::string htmText = "<a href=\"http://s.test/a\">A</a>\n<a href=\"http://s.test/c\">C</a>\n";
    const std::string htmlText = "<a href=\"http://s.test/b\">B</a>\n";
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        fs::remove_all(site());
        write(htm, htmText);
        write(html, htmlText);
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(htm, {"http://s.test/a"}), RepairType::DisableLine));
        EXPECT_EQ(read(bak), htmText);
        if (!marked)
            ::lremovexattr(bak.c_str(), "user.quorrel.page");
        EXPECT_TRUE(repair.run(logFor(html, {"http://s.test/b"}), RepairType::DisableLine));
        EXPECT_EQ(read(bak), htmText);
        EXPECT_EQ(read(site() / "index.html.bak"), htmlText);
        const std::string once = read(htm);
        EXPECT_TRUE(repair.run(logFor(htm, {"http://s.test/c"}), RepairType::DisableLine));
        EXPECT_EQ(read(htm), "<!--<a href=\"http://s.test/a\">A</a>-->\n<!--<a href=\"http://s.test/c\">C</a>-->\n");
        const QString htmlNote = keptNote(html, site() / "index.html.bak", bak, false);
        if (marked) {
            EXPECT_EQ(read(bak), htmText);
            EXPECT_FALSE(fs::exists(site() / "index.htm.bak"));
            EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed",
                                                               "All URL repairs completed\n\n" + htmlNote,
                                                               "All URL repairs completed"}));
        } else {
            // Unmarked, index.bak may be index.html's: index.htm's second original goes beside it.
            EXPECT_EQ(read(bak), htmText);
            EXPECT_EQ(read(site() / "index.htm.bak"), once);
            EXPECT_EQ(prompter.messages,
                      std::vector<QString>({"All URL repairs completed", "All URL repairs completed\n\n" + htmlNote,
                                            "All URL repairs completed\n\n" +
                                                keptNote(htm, site() / "index.htm.bak", bak, false)}));
        }
    }

    const fs::path lone = site() / "lone.htm";
    write(lone, htmText);
    write(site() / "lone.bak", "an unmarked backup of an earlier version");
    prompter.messages.clear();
    EXPECT_TRUE(repair.run(logFor(lone, {"http://s.test/a"}), RepairType::DisableLine));
    EXPECT_EQ(read(site() / "lone.bak"), htmText);
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
}

// A folder reached by two paths in one log (a symbolic link) holds one page of each name: page.html
// and page.htm each keep their own original, and page.htm, named by both paths, keeps the
// original it had before the run and is repaired once.
TEST_F(QuorrelRepairTest, PagesAreToldApartByTheFileNotByThePathText)
{
    const fs::path alias = home.path() / "alias";
    fs::create_directories(site());
    fs::create_directory_symlink(site(), alias);
    const std::string htmText = "<a href=\"http://s.test/a\">A</a>\n";
    const std::string htmlText = "<a href=\"http://s.test/b\">B</a>\n";
    write(site() / "page.htm", htmText);
    write(site() / "page.html", htmlText);
    const std::string log = logFor(alias / "page.html", {"http://s.test/b"}) +
                            logFor(site() / "page.htm", {"http://s.test/a"}) +
                            logFor(alias / "page.htm", {"http://s.test/a"});
    for (const RepairType type : {RepairType::DisableLine, RepairType::ReplaceUrl}) {
        SCOPED_TRACE(static_cast<int>(type));
        write(site() / "page.htm", htmText);
        write(site() / "page.html", htmlText);
        fs::remove(site() / "page.bak");
        fs::remove(site() / "page.htm.bak");
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(log, type));
        EXPECT_EQ(prompter.messages,
                  std::vector<QString>({"All URL repairs completed\n\n" + keptNote(site() / "page.htm", site() / "page.htm.bak",
                                                                                     site() / "page.bak", true)}));
        EXPECT_EQ(read(site() / "page.bak"), htmlText);
        EXPECT_EQ(read(site() / "page.htm.bak"), htmText);
        EXPECT_EQ(read(site() / "page.htm"), type == RepairType::DisableLine
                                                 ? "<!--<a href=\"http://s.test/a\">A</a>-->\n"
                                                 : "<a href=\"page.htm\">A</a><!--http://s.test/a-->\n");
        EXPECT_FALSE(fs::exists(site() / "page.html.bak"));
    }
}

// One failed URL listed twice in one test of a page (the page links to it twice) is repaired at
// both of its places, each once, and the rest of the page stays. A page listed by a second test in
// the same run (no Clear between) comes out the same: a line this run disabled stays as it is, a
// URL it replaced is not looked for again (no "could not find" box), and a link only the second
// test reported is repaired too.
TEST_F(QuorrelRepairTest, OneUrlListedTwiceAndAPageListedTwiceAreEachRepairedOnce)
{
    const std::string text = "<p>top</p>\r\n"
                             "<a href=\"http://s.test/u\">U1</a>\r\n"
                             "<p>middle</p>\r\n"
                             "<a href=\"http://s.test/u\">U2</a> <a href=\"http://s.test/v\">V</a>\r\n"
                             "<p>end</p>\r\n";
    const std::vector<std::pair<RepairType, std::string>> expected = {
        {RepairType::DisableLine, "<p>top</p>\r\n"
                                  "<!--<a href=\"http://s.test/u\">U1</a>-->\r\n"
                                  "<p>middle</p>\r\n"
                                  "<!--<a href=\"http://s.test/u\">U2</a> <a href=\"http://s.test/v\">V</a>-->\r\n"
                                  "<p>end</p>\r\n"},
        {RepairType::ReplaceUrl, "<p>top</p>\r\n"
                                 "<a href=\"page.htm\">U1</a><!--http://s.test/u-->\r\n"
                                 "<p>middle</p>\r\n"
                                 "<a href=\"page.htm\">U2</a> <a href=\"page.htm\">V</a>"
                                 "<!--http://s.test/u--><!--http://s.test/v-->\r\n"
                                 "<p>end</p>\r\n"},
    };
    const fs::path page = site() / "page.htm";
    const std::vector<std::pair<const char *, std::string>> logs = {
        {"one test", logFor(page, {"http://s.test/u", "http://s.test/u", "http://s.test/v"})},
        {"two tests", logFor(page, {"http://s.test/u", "http://s.test/u"}) +
                          logFor(page, {"http://s.test/u", "http://s.test/u", "http://s.test/v"})},
        {"two tests, the second by another path", logFor(page, {"http://s.test/u", "http://s.test/u", "http://s.test/v"}) +
                                                      logFor(site() / ".." / site().filename() / "page.htm",
                                                             {"http://s.test/u", "http://s.test/u", "http://s.test/v"})},
    };
    for (const auto &[name, log] : logs) {
        for (const auto &[type, repaired] : expected) {
            SCOPED_TRACE(std::string(name) + " / " + std::to_string(static_cast<int>(type)));
            write(page, text);
            prompter.messages.clear();
            EXPECT_TRUE(repair.run(log, type));
            EXPECT_EQ(read(page), repaired);
            EXPECT_EQ(read(site() / "page.bak"), text);
            EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        }
    }
}

// Two tests of one page in one log may report its links in another order than the page holds
// them (a link that failed only the second time): each is still repaired at its own place.
TEST_F(QuorrelRepairTest, LinksReportedOutOfPageOrderAreEachRepairedInPlace)
{
    const std::string text = "<a href=\"http://s.test/a\">A</a>\r\n<a href=\"http://s.test/b\">B</a>\r\n";
    const std::vector<std::pair<RepairType, std::string>> expected = {
        {RepairType::DisableLine,
         "<!--<a href=\"http://s.test/a\">A</a>-->\r\n<!--<a href=\"http://s.test/b\">B</a>-->\r\n"},
        {RepairType::ReplaceUrl, "<a href=\"p.htm\">A</a><!--http://s.test/a-->\r\n"
                                 "<a href=\"p.htm\">B</a><!--http://s.test/b-->\r\n"},
    };
    const fs::path page = site() / "p.htm";
    for (const auto &[type, repaired] : expected) {
        SCOPED_TRACE(static_cast<int>(type));
        write(page, text);
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/b"}) + logFor(page, {"http://s.test/a"}), type));
        EXPECT_EQ(read(page), repaired);
    }
}

// The page's own name is written so that the link names that file, in whatever charset the page
// is read: what would end the link or change what it means, and every byte above 127, is
// percent-encoded; everything else stays as it is.
TEST_F(QuorrelRepairTest, TheNewNameIsWrittenSoTheLinkNamesThatFile)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"plain-name_1.html", "plain-name_1.html"},
        {"a\"b.html", "a%22b.html"},
        {"faq#1.html", "faq%231.html"},
        {"it's.html", "it%27s.html"},
        {"what?.html", "what%3F.html"},
        {"100%.html", "100%25.html"},
        {"my page\t2.html", "my%20page%092.html"},
        {"<b>&c.html", "%3Cb%3E%26c.html"},
        {"(1)\\x`.html", "%281%29%5Cx%60.html"},
        {"a:b.html", "a%3Ab.html"},
        // Bytes above 127 are encoded, so that the link reads the same in the page's charset.
        {"caf\xc3\xa9=1;2,3.html", "caf%C3%A9=1;2,3.html"},
    };
    for (const auto &[name, link] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linkToFile(name), link);
        const fs::path page = site() / name;
        write(page, "<a href=\"http://s.test/u\">U</a>\n");
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/u"}), RepairType::ReplaceUrl));
        EXPECT_EQ(read(page), "<a href=\"" + link + "\">U</a><!--http://s.test/u-->\n");
        EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
    }
}

// The backup of a private page is as private as the page, also where an older, readable backup
// stood; the repaired page keeps its mode and group.
TEST_F(QuorrelRepairTest, BackupAndPageKeepThePagesModeAndGroup)
{
    ::umask(022);
    const fs::path page = site() / "private.htm";
    write(page, Page);
    write(site() / "private.bak", "old backup");
    ::chmod((site() / "private.bak").c_str(), 0644);
    ::chmod(page.c_str(), 0640);
    const gid_t group = otherGroup();
    if (group != static_cast<gid_t>(-1)) {
        ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), group), 0);
    }
    const gid_t pageGroup = statOf(page).st_gid;

    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine));
    EXPECT_EQ(read(site() / "private.bak"), Page);
    EXPECT_EQ(modeOf(site() / "private.bak"), 0640u);
    EXPECT_EQ(statOf(site() / "private.bak").st_gid, pageGroup);
    EXPECT_EQ(modeOf(page), 0640u);
    EXPECT_EQ(statOf(page).st_gid, pageGroup);
    // Nothing but the page, its backup and the older files is left in the folder.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(site()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"private.bak", "private.htm"}));
}

// A repair as root leaves a page of the web server's user its owner and group, and its backup
// the same: the server can still read the page and its owner can still write it.
TEST_F(QuorrelRepairTest, AsRootAPageKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the page to another user";
    const fs::path page = site() / "served.html";
    write(page, Page);
    ASSERT_EQ(::chown(page.c_str(), 33, 33), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine));
    EXPECT_NE(read(page), Page);
    for (const fs::path &file : {page, site() / "served.bak"}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(statOf(file).st_uid, 33u);
        EXPECT_EQ(statOf(file).st_gid, 33u);
        EXPECT_EQ(modeOf(file), 0640u);
    }
}

// What a repair that was killed left beside a page (its backup or its working copy under a
// temporary name, the working copy under the older fixed name) goes with the next repair of the
// page, whatever it holds. Any other file, link or folder stays, however alike its name and
// whatever its bytes: a dated copy made with `cp -p` just before the repair, an empty
// "page.bak.ABCDEF" and a partial copy are the user's own.
TEST_F(QuorrelRepairTest, TheNextRepairRemovesOnlyItsOwnLeftovers)
{
    const fs::path page = site() / "page.html";
    write(page, Page);
    write(home.path() / "victim.txt", "keep me");
    const std::vector<std::pair<std::string, std::string>> leftovers = {
        {".page.bak.quorrel-Ab12Cd.tmp", Page.substr(0, 10)}, {".page.html.bak.quorrel-q1w2e3.tmp", Page},
        {".page.bak.quorrel-000000.tmp", ""}, {".page.t~p.quorrel-x1Y2z3.tmp", "half"}, {"page.t~p", "half"}};
    struct Other {
        std::string name, bytes;
    };
    const std::vector<Other> others = {
        {"page.bak.201912", Page},          // cp -p page.html page.bak.201912
        {"page.bak.ABCDEF", ""},            // empty
        {"page.bak.Ab12Cd", Page.substr(0, 10)}, // a partial copy
        {"page.html.bak.q1w2e3", Page},
        {"page.t~p.x1Y2z3", "half"},
        {"page.bak.Ab12C", "the user's"},
        {"page.bak.Ab12Cd.keep", "the user's"},
        {"other.bak.Ab12Cd", Page},
        {".page.html.Ab12Cd.tmp", Page},
        {".page.bak.quorrel-Ab-2Cd.tmp", Page},
        {".other.bak.quorrel-Ab12Cd.tmp", Page},
        {".page.bak.quorrel-link01.tmp", ""}, // a link
        {".page.bak.quorrel-fold01.tmp", ""}, // a folder
    };
    for (const auto &[name, bytes] : leftovers)
        write(site() / name, bytes);
    for (const Other &other : others)
        if (other.name == ".page.bak.quorrel-link01.tmp")
            fs::create_symlink(home.path() / "victim.txt", site() / other.name);
        else if (other.name == ".page.bak.quorrel-fold01.tmp")
            fs::create_directories(site() / other.name);
        else
            write(site() / other.name, other.bytes);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine));
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(site()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"page.html", "page.bak"};
    for (const Other &other : others)
        expected.push_back(other.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (const Other &other : others) {
        if (fs::is_regular_file(fs::symlink_status(site() / other.name))) {
            EXPECT_EQ(read(site() / other.name), other.bytes) << other.name;
        }
    }
    EXPECT_EQ(read(home.path() / "victim.txt"), "keep me");
    EXPECT_EQ(read(site() / "page.bak"), Page);
}

// A link planted where the backup or the working copy goes is never written through, and a
// working copy left behind by a repair that did not finish is replaced: each is removed, then
// the file is made afresh.
TEST_F(QuorrelRepairTest, PlantedLinksAndLeftoversAreNeverWrittenThrough)
{
    struct Case {
        const char *name;
        const char *planted;
        bool link;  // a link to the victim, else a leftover file
    };
    const std::vector<Case> cases = {
        {"link at the backup", "page.bak", true},
        {"link at the working copy", "page.t~p", true},
        {"leftover working copy", "page.t~p", false},
    };
    const fs::path page = site() / "page.htm";
    const fs::path victim = home.path() / "victim.txt";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site());
        write(page, Page);
        write(victim, "keep me");
        if (c.link)
            fs::create_symlink(victim, site() / c.planted);
        else
            write(site() / c.planted, "half a page");
        prompter.messages.clear();
        EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine));
        EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
        EXPECT_EQ(read(victim), "keep me");
        EXPECT_NE(read(page), Page);
        EXPECT_EQ(read(site() / "page.bak"), Page);
        EXPECT_FALSE(fs::exists(fs::symlink_status(site() / "page.t~p")));
    }
}

TEST_F(QuorrelRepairTest, UrlNotFoundIsReportedAndLaterLinksStillRepaired)
{
    const fs::path page = site() / "p.htm";
    write(page, Page);
    EXPECT_TRUE(repair.run(logFor(page, {"http://s.test/nothere", "http://s.test/last"}), RepairType::DisableLine));
    EXPECT_NE(read(page).find("<!--<a href=\"http://s.test/last\">Last</a>-->\n"), std::string::npos);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0], QString::fromStdString("We looked in file\n" + page.string() +
                                                           "\nbut could not file the URL\nhttp://s.test/nothere"));
}

TEST_F(QuorrelRepairTest, StoppedPageIsLeftUntouched)
{
    const fs::path done = site() / "done.htm";
    const fs::path stopped = site() / "stopped.htm";
    write(done, Page);
    write(stopped, Page);
    const std::string log = logFor(stopped, {"http://s.test/b"}, false) + logFor(done, {"http://s.test/last"});
    EXPECT_TRUE(repair.run(log, RepairType::DisableLine));
    EXPECT_EQ(read(stopped), Page);
    EXPECT_FALSE(fs::exists(site() / "stopped.t~p"));
    EXPECT_NE(read(done), Page);
}

TEST_F(QuorrelRepairTest, FailurePartWayLeavesPagesIntact)
{
    const fs::path first = site() / "first.htm";
    const fs::path blocked = site() / "blocked.htm";
    const fs::path later = site() / "later.htm";
    write(first, Page);
    write(blocked, Page);
    write(later, Page);
    fs::create_directories(site() / "blocked.t~p");  // the working copy cannot be written
    const std::string log = logFor(first, {"http://s.test/last"}) + logFor(blocked, {"http://s.test/last"}) +
                            logFor(later, {"http://s.test/last"});
    EXPECT_FALSE(repair.run(log, RepairType::DisableLine));
    EXPECT_NE(read(first), Page);  // finished before the failure
    EXPECT_EQ(read(blocked), Page);
    EXPECT_EQ(read(later), Page);
    EXPECT_EQ(prompter.messages.back().toStdString(), "The URL repair did not succeed\nCannot remove the old working copy " +
                                                          (site() / "blocked.t~p").string() + ": " +
                                                          std::strerror(EISDIR));
}

// A page that cannot be repaired, and every step that fails, stop the repair with a box that
// names the file and the system's reason; the page stays as it was and no working copy or
// half-written backup is left. A page its owner marked read-only is left as it is, without a
// backup.
TEST_F(QuorrelRepairTest, EveryRefusalNamesTheFileAndTheReason)
{
    struct Case {
        const char *name;
        const char *page;
        std::function<void(PageRepair &)> prepare;
        std::string detail;  // after the first line of the box; "@" stands for the folder
        bool backedUp;       // the page's backup was made before the failing step
        rlim_t sizeLimit = RLIM_INFINITY;
    };
    const fs::path victim = home.path() / "victim.txt";
    const std::vector<Case> cases = {
        {"backup would be the page", "old.bak", {}, "@/old.bak would be its own backup or working copy", false},
        {"working copy would be the page", "work.t~p", {}, "@/work.t~p would be its own backup or working copy", false},
        {"symbolic link", "link.htm", [&](PageRepair &) { fs::create_symlink(victim, site() / "link.htm"); },
         "@/link.htm is not a regular file", false},
        {"folder", "folder.htm", [&](PageRepair &) { fs::create_directories(site() / "folder.htm"); },
         "@/folder.htm is not a regular file", false},
        {"missing page", "missing.htm", {}, std::string("Cannot read @/missing.htm: ") + std::strerror(ENOENT), false},
        {"read-only page", "page.htm", [&](PageRepair &) { ::chmod((site() / "page.htm").c_str(), 0444); },
         "@/page.htm is marked read-only: it was left as it was", false},
        {"working copy is a folder", "page.htm",
         [&](PageRepair &) { fs::create_directories(site() / "page.t~p"); },
         std::string("Cannot remove the old working copy @/page.t~p: ") + std::strerror(EISDIR), true},
        {"backup cannot be written", "page.htm", {},
         std::string("Cannot write the backup @/page.bak: ") + std::strerror(EFBIG), false, 10},
        {"working copy cannot be written", "page.htm", {},
         std::string("Cannot write the working copy @/page.t~p: ") + std::strerror(EFBIG), true, Page.size()},
        {"working copy cannot be put in place", "page.htm",
         [](PageRepair &r) {
             r.setRename([](const char *, const char *) {
                 errno = EROFS;
                 return -1;
             });
         },
         std::string("Cannot put the working copy @/page.t~p in the place of @/page.htm: ") + std::strerror(EROFS), true},
    };
    suite::setUpProcess();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site());
        write(victim, "keep me");
        for (const char *name : {"old.bak", "work.t~p", "page.htm"})
            write(site() / name, Page);
        PageRepair pageRepair(prompter);
        if (c.prepare)
            c.prepare(pageRepair);
        const fs::path page = site() / c.page;
        const bool wasFile = fs::is_regular_file(fs::symlink_status(page));
        const mode_t mode = wasFile ? modeOf(page) : 0;
        prompter.messages.clear();
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = c.sizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool repaired = pageRepair.run(logFor(page, {"http://s.test/last"}), RepairType::DisableLine);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(repaired);
        std::string detail = c.detail;
        for (std::size_t at; (at = detail.find('@')) != std::string::npos;)
            detail.replace(at, 1, site().string());
        EXPECT_EQ(prompter.messages, std::vector<QString>({QString::fromStdString(
                                         "The URL repair did not succeed\n" + detail)}));
        EXPECT_EQ(read(victim), "keep me");
        for (const char *name : {"old.bak", "work.t~p", "page.htm"})
            EXPECT_EQ(read(site() / name), Page) << name;
        if (wasFile) {
            EXPECT_EQ(modeOf(page), mode);
        }
        EXPECT_EQ(fs::exists(site() / "page.bak"), c.backedUp);
        if (c.backedUp) {
            EXPECT_EQ(read(site() / "page.bak"), Page);
        }
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(site()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            EXPECT_TRUE(name == "old.bak" || name == "work.t~p" || name == "page.htm" || name == c.page ||
                        (name == "page.bak" && c.backedUp) ||
                        (name == "page.t~p" && fs::is_directory(site() / name)))
                << "left in the folder: " << name;
    }
}

TEST_F(QuorrelRepairTest, NamesComeFromTheFileNameAlone)
{
    EXPECT_EQ(repairNames("/w/a.b/page").backup, "/w/a.b/page.bak");
    EXPECT_EQ(repairNames("/w/a.b/page.html").backup, "/w/a.b/page.bak");
    EXPECT_EQ(repairNames("/w/a.b/page.html").temporary, "/w/a.b/page.t~p");
    EXPECT_EQ(repairNames("/w/page.htm.old").backup, "/w/page.htm.bak");
}

TEST_F(QuorrelRepairTest, LogWithoutPagesRepairsNothing)
{
    EXPECT_TRUE(repair.run("Start of test x\r\n\r\n\"http://a/\" >x<\r\n>Results for\r\n", RepairType::DisableLine));
    EXPECT_EQ(prompter.messages, std::vector<QString>({"All URL repairs completed"}));
}

} // namespace
