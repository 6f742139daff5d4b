// What a browser loads or a server serves stays where it is. Each row is a small site of one
// shape: the files a browser would request by it must stay, and a decoy that nothing requests
// (an image, and a page no link reaches) must still move.

#include "tidyrun/core/tidy_run.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace tidyrun {
namespace {

using test::exists;
using test::readFile;
using test::Silent;
using test::TempFolder;

using Files = std::vector<std::pair<std::string, std::string>>; // path under the Web Root, bytes

// ASCII text as UTF-16 with its byte-order mark, little- or big-endian.
std::string utf16(std::string_view ascii, bool littleEndian)
{
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

struct Shape {
    const char *what;
    Files files;
    std::vector<std::string> used; // must stay
    std::vector<std::string> decoys = {"decoy.gif", "decoy/index.html"}; // must move
};

// Builds the site (with the two decoys), runs, and answers the log.
std::string expectShape(const Shape &shape)
{
    TempFolder t;
    t.write("web/decoy.gif", "GIF-decoy");
    t.write("web/decoy/index.html", "<html>nobody links here</html>");
    for (const auto &[path, bytes] : shape.files)
        t.write("web/" + path, bytes);
    const RunRequest r = test::oneRootRequest(t);
    test::ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    EXPECT_EQ(out.end, RunOutcome::End::Done) << shape.what;
    std::set<std::string> moved;
    for (const MoveRecord &m : out.moves)
        moved.insert(m.original);
    for (const std::string &used : shape.used)
        EXPECT_EQ(moved.count(t.path("web/" + used)), 0u) << shape.what << ": " << used << " moved";
    for (const std::string &decoy : shape.decoys)
        EXPECT_EQ(moved.count(t.path("web/" + decoy)), 1u) << shape.what << ": " << decoy << " stayed";
    return readFile(logPath(r.dumpRoot));
}

const std::string page = "<html><p>page</p></html>";

// A folder URL is answered with the folder's index page, whatever names it.
TEST(UsedFiles, FolderUrlsOfEveryKind)
{
    const Shape shapes[] = {
        {"iframe src", {{"index.html", "<iframe src=\"dir/\"></iframe>"}, {"dir/index.html", page}}, {"dir/index.html"}},
        {"frame src", {{"index.html", "<frameset><frame src=\"dir/\"></frameset>"}, {"dir/index.htm", page}},
         {"dir/index.htm"}},
        {"form action", {{"index.html", "<form action=\"dir/\"><input></form>"}, {"dir/default.htm", page}},
         {"dir/default.htm"}},
        {"object data", {{"index.html", "<object data=\"dir/\"></object>"}, {"dir/index.shtml", page}},
         {"dir/index.shtml"}},
        // "..", "." and a folder without its slash, which the server redirects to "v1.2/".
        {"..", {{"index.html", "<a href=\"a/b/p.html\">p</a>"}, {"a/b/p.html", "<a href=\"..\">up</a>"},
                {"a/index.html", page}},
         {"a/index.html", "a/b/p.html"}},
        {".", {{"index.html", "<a href=\"a/p.html\">p</a>"}, {"a/p.html", "<a href=\".\">here</a>"}, {"a/index.html", page}},
         {"a/index.html"}},
        {"v1.2", {{"index.html", "<a href=\"v1.2\">v1.2</a>"}, {"v1.2/index.html", page}}, {"v1.2/index.html"}},
        // Under a base, folder links resolve from the base, an absolute one or a relative one;
        // the folder of the same name beside the page is then the decoy.
        {"absolute base",
         {{"index.html", "<base href=\"http://www.example.com/en/\"><a href=\"gallery/\">g</a>"},
          {"en/gallery/index.html", page}, {"gallery/index.html", page}},
         {"en/gallery/index.html"}, {"decoy.gif", "gallery/index.html"}},
        {"relative base",
         {{"index.html", "<head><base href=\"en/\"></head><a href=\"gallery/\">g</a>"},
          {"en/gallery/index.html", page}, {"gallery/index.html", page}},
         {"en/gallery/index.html"}, {"decoy.gif", "gallery/index.html"}},
    };
    for (const Shape &shape : shapes)
        expectShape(shape);
}

// Everything else a browser requests by a page: a refresh however it is written, srcset by its
// candidate rules after its references are decoded, a srcdoc page, a CSS escape ended by a
// blank, the same-scheme relative form, running text read after its references are decoded.
TEST(UsedFiles, UrlsAsABrowserParsesThem)
{
    const Shape shapes[] = {
        {"refresh without url=", {{"index.html", "<meta http-equiv=\"refresh\" content=\"0; next.html\">"},
                                  {"next.html", page}}, {"next.html"}},
        {"refresh after a comma", {{"index.html", "<meta http-equiv=\"refresh\" content=\"5,next.html\">"},
                                   {"next.html", page}}, {"next.html"}},
        {"refresh to a name that begins with url",
         {{"index.html", "<meta http-equiv=\"refresh\" content=\"0; urlaub.html\">"}, {"urlaub.html", page}},
         {"urlaub.html"}},
        {"srcset URL with a comma", {{"index.html", "<img srcset=\"a,b.jpg 1x, c.jpg 2x\">"}, {"a,b.jpg", "J"},
                                     {"c.jpg", "J"}, {"b.jpg", "J"}},
         {"a,b.jpg", "c.jpg"}, {"decoy.gif", "b.jpg"}},
        {"srcset dot as a reference or %2E", {{"index.html", "<img srcset=\"x&#46;jpg 1x, y%2Ejpg 2x\">"},
                                              {"x.jpg", "J"}, {"y.jpg", "J"}},
         {"x.jpg", "y.jpg"}},
        {"srcdoc images and folder links, resolved against its page",
         {{"index.html", "<a href=\"p/frame.html\">f</a>"},
          {"p/frame.html", "<iframe srcdoc=\"<img src=&quot;inner.gif&quot;><a href=&quot;sub/&quot;>s</a>\"></iframe>"},
          {"inner.gif", "G"}, {"p/sub/index.html", page}, {"sub/index.html", page}},
         {"inner.gif", "p/sub/index.html"}, {"decoy.gif", "sub/index.html"}},
        {"CSS escape ended by a blank", {{"index.html", "<style>body { background: url(a\\2d b.gif) }</style>"},
                                         {"a-b.gif", "G"}}, {"a-b.gif"}},
        {"same-scheme relative form", {{"index.html", "<a href=\"http:page.html\">p</a><img src=\"http:pic.gif\">"},
                                       {"page.html", page}, {"pic.gif", "G"}},
         {"page.html", "pic.gif"}},
        {"names quoted by references in running text",
         {{"index.html", "<p>Use &quot;x.jpg&quot; or &#39;y.jpg&#39;.</p>"}, {"x.jpg", "J"}, {"y.jpg", "J"}},
         {"x.jpg", "y.jpg"}},
    };
    for (const Shape &shape : shapes)
        expectShape(shape);
}

// Pages and stylesheets are decoded as a browser decodes them, and their names looked up as the
// UTF-8 names they have on disk.
TEST(UsedFiles, EveryEncodingABrowserKnows)
{
    const Shape shapes[] = {
        {"UTF-16LE with its mark", {{"index.html", utf16("<img src=\"u16.gif\"><a href=\"next.html\">n</a>", true)},
                                    {"u16.gif", "G"}, {"next.html", page}}, {"u16.gif", "next.html"}},
        {"UTF-16BE with its mark", {{"index.html", utf16("<img src=\"u16.gif\">", false)}, {"u16.gif", "G"}},
         {"u16.gif"}},
        {"Shift_JIS", {{"index.html", "<meta charset=\"shift_jis\"><img src=\"\x89\xE6\x91\x9C.gif\">"},
                       {"\xE7\x94\xBB\xE5\x83\x8F.gif", "G"}}, {"\xE7\x94\xBB\xE5\x83\x8F.gif"}},
        {"windows-1251", {{"index.html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                                         "<img src=\"\xF4\xEE\xF2\xEE.jpg\">"},
                          {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", "J"}}, {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"}},
        {"a stylesheet in its page's charset",
         {{"index.html", "<meta charset=\"iso-8859-1\"><link rel=\"stylesheet\" href=\"css/site.css\">"},
          {"css/site.css", "body { background: url(caf\xE9.jpg) }"}, {"caf\xC3\xA9.jpg", "J"}},
         {"caf\xC3\xA9.jpg"}},
        {"a stylesheet's own @charset before its page's",
         {{"index.html", "<meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"site.css\">"},
          {"site.css", "@charset \"windows-1251\";\nbody { background: url(\xF4\xEE\xF2\xEE.jpg) }"},
          {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", "J"}},
         {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"}},
    };
    for (const Shape &shape : shapes)
        expectShape(shape);
}

// The report lists only what a browser would request from this site: no name of another host's
// query, no name shown in a code sample, no references or quotes as parts of a name.
TEST(UsedFiles, NamesThatAreNoLocalFilesAreNeverMissing)
{
    const struct {
        const char *what;
        const char *page;
        const char *notInLog;
    } cases[] = {
        {"the query of another host's URL", "<a href=\"https://other.example/page.cgi?id=bug-writing.html\">b</a>",
         "bug-writing.html"},
        {"an image of another host's query", "<a href=\"https://other.example/show.php?img=far.gif\">b</a>", "far.gif"},
        {"a code sample", "<pre><code>&lt;img src=&quot;roasted-asparagus.jpg&quot;&gt;</code></pre>",
         "roasted-asparagus.jpg"},
        {"a srcdoc page", "<iframe srcdoc=\"<img src=&quot;gone.gif&quot;>\"></iframe>", "&quot;"},
    };
    for (const auto &c : cases) {
        const std::string log = expectShape({c.what, {{"index.html", c.page}}, {}});
        EXPECT_EQ(log.find(c.notInLog), std::string::npos) << c.what << "\n" << log;
    }
}

} // namespace
} // namespace tidyrun
