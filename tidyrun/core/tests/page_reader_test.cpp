#include "tidyrun/core/page_reader.h"

#include <gtest/gtest.h>

namespace tidyrun {
namespace {

using Names = std::vector<std::string>;

TEST(FileKinds, ExtensionsMatchWhole)
{
    const struct {
        const char *name;
        FileKind kind;
    } cases[] = {
        {"talk.ra", FileKind::Ra},         {"backup.rar", FileKind::Other},
        {"photo.JPEG", FileKind::Image},   {"a.jpg.html", FileKind::Page},
        {"song.midi", FileKind::Mid},      {"clip.mpeg", FileKind::Mpg},
        {"scan.tiff", FileKind::Image},    {"page.SHTML", FileKind::Page},
        {"site.css", FileKind::Stylesheet}, {"jpg", FileKind::Other},
        {".gif", FileKind::Other},         {"x.gifs", FileKind::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kindOfName(c.name), c.kind) << c.name;
}

TEST(PageReader, ReferencesTable)
{
    TypeFlags audio;
    audio.ra = audio.wav = audio.mid = audio.mpg = true;
    const std::string longHead = "<head><script>" + std::string(1100, ' ') +
                                 "</script><meta charset=\"latin1\"></head><img src=\"l\xE9.jpg\">";
    // Each name as written, and as a browser reads it (`read`; none given: as written).
    const struct {
        const char *page;
        Names expected;
        TypeFlags types = {};
        Names read = {};
    } cases[] = {
        // Delimiters before the name.
        {R"x(<img src="images/a.gif">)x", {"a.gif"}},
        {R"x(<img src="images\b.gif">)x", {"b.gif"}},
        {R"x(<img src='c.jpg'>)x", {"c.jpg"}},
        {R"x(<img src=d.gif alt=x>)x", {"d.gif"}},
        {R"x(<img src=pics/e.gif>)x", {"e.gif"}},
        {R"x(<div style="background:url(f.jpg)">)x", {"f.jpg"}},
        {R"x(<div style="background:url('my g.jpg')">)x", {"my g.jpg"}},
        {R"x(<img srcset="h.jpg 1x, i.jpg 2x">)x", {"h.jpg", "i.jpg"}},
        {"<p>(j.gif), <k.gif> l.gif</p>", {"j.gif", "k.gif", "l.gif"}},
        {R"x(<a href="show.php?img=m.gif">)x", {"m.gif"}},
        // The extension runs to the end of the name; query and fragment are dropped.
        {R"x(<img src="n.jpeg?v=2"><img src="o.jpg#x">)x", {"n.jpeg", "o.jpg"}},
        {R"x(<embed src="p.mpeg"><bgsound src="q.midi">)x", {"p.mpeg", "q.midi"}, audio},
        // A blank inside a quoted value is part of the name; outside it ends it.
        {R"x(<img src="my photo.jpg">)x", {"my photo.jpg"}},
        {"see my photo.jpg here", {"photo.jpg"}},
        {R"x(<img src="My%20Photo.JPG">)x", {"My%20Photo.JPG"}},
        // Character references are decoded as a browser decodes them: named, decimal, hex, in
        // any letter case, also a "/" that makes the rest the name; line breaks and tabs inside
        // a quoted value are dropped.
        {R"x(<img src="img/amp&amp;er.gif">)x", {"amp&amp;er.gif"}, {}, {"amp&er.gif"}},
        {R"x(<img src="img/num&#45;ent.gif">)x", {"num&#45;ent.gif"}, {}, {"num-ent.gif"}},
        {R"x(<img src="hex&#x2D;ent.gif">)x", {"hex&#x2D;ent.gif"}, {}, {"hex-ent.gif"}},
        {R"x(<IMG SRC="UP&AMP;X.GIF">)x", {"UP&AMP;X.GIF"}, {}, {"UP&X.GIF"}},
        {R"x(<img src="caf&eacute;.gif">)x", {"caf&eacute;.gif"}, {}, {"caf\xC3\xA9.gif"}},
        {R"x(<img src="img&#47;sub.gif">)x", {"img&#47;sub.gif"}, {}, {"sub.gif"}},
        {"<img src=\"my\nphoto.gif\">", {"my\nphoto.gif"}, {}, {"myphoto.gif"}},
        {"<img src=\"\tpad\t.gif\n\">", {"pad\t.gif"}, {}, {"pad.gif"}},
        // What a browser keeps as written: a lone "&", an unknown name, a legacy name without
        // ";" before a letter, "&" in a query.
        {R"x(<img src="a&b.gif">)x", {"a&b.gif"}},
        {R"x(<img src="&unknown;x.gif">)x", {"&unknown;x.gif"}},
        {R"x(<img src="a&copyb.gif">)x", {"a&copyb.gif"}},
        {R"x(<img src="pic.gif?a=1&amp;b=2">)x", {"pic.gif"}},
        // Whole extensions only; domains and pages are not files.
        {R"x(<a href="backup.rar">x</a> <a href="talk.ra">)x", {"talk.ra"}, audio},
        {R"x(<a href="http://www.radio.example/">)x", {}, audio},
        {R"x(<a href="http://cobra.ra/page">)x", {}, audio},
        {R"x(<a href="photo.jpg.html">)x", {}},
        // Audio and media only while their boxes are on.
        {R"x(<embed src="song.wav">)x", {}},
        {R"x(<embed src="song.wav">)x", {"song.wav"}, audio},
        // Comments are left out; the rest of the line still counts.
        {"<!-- <img src=\"x.gif\"> --><img src=\"y.gif\">", {"y.gif"}},
        {"<!--\n<img src=\"x.gif\">\n-->\n<img src=\"z.gif\">", {"z.gif"}},
        // The whole page counts: before <html>, in a <header>, in the head.
        {"<img src=\"early.gif\">\n<html>\n<header><img src=\"logo.gif\"></header>",
         {"early.gif", "logo.gif"}},
        {"<html><head><link rel=\"icon\" href=\"fav.gif\"></head></html><img src=\"late.gif\">",
         {"fav.gif", "late.gif"}},
        // Scripts and style elements.
        {"<script>var a = \"s.gif\"; // don't\n</script>", {"s.gif"}},
        {"<style>body { background: url(t.gif) }</style>", {"t.gif"}},
        // Repeats are kept by the reader.
        {R"x(<img src="u.gif"><img src="U.GIF">)x", {"u.gif", "U.GIF"}},
        // Nothing here stops the reading: names without a delimiter before them.
        {"v.gif", {"v.gif"}},
        // A URL's name runs as a browser reads the URL: its quotes and ends bound it, and
        // brackets, commas, "=" and "'" are part of it.
        {R"x(<img src="photo(1).jpg"><img src="photo%20(2).jpg">)x", {"photo(1).jpg", "photo%20(2).jpg"}},
        {R"x(<img src="bob's.jpg"><img src='a,b.gif'><img src=x=1.gif>)x", {"bob's.jpg", "a,b.gif", "x=1.gif"}},
        // The extension is found after decoding; empty segments are no host.
        {R"x(<img src="x%2Egif"><img src="img//y.gif"><img src="//cdn.example/z.gif">)x",
         {"x%2Egif", "y.gif", "z.gif"}},
        {R"x(<a href="mailto:me@a.gif">m</a><img src="data:image/gif;base64,R0lG.gif">)x", {}},
        // url() by CSS rules: quotes, escapes, references of a style attribute decoded first.
        {R"x(<div style="background:url(&quot;bg.gif&quot;)">)x", {"bg.gif"}},
        {"<style>.a { background: url(es\\(c\\).gif) } .b { background: url(\"\\62 g2.gif\") }</style>",
         {"es(c).gif", "bg2.gif"}},
        {"<style>/* url(no.gif) */ .a { background: url(yes.gif) }</style>", {"yes.gif"}},
        // Old-style hiding of script and style text from old browsers.
        {"<script><!--\nimg.src = \"over.gif\";\n//--></script>", {"over.gif"}},
        {"<style><!--\nbody { background: url(back.gif) }\n--></style>", {"back.gif"}},
        // What a browser shows without scripts or frames is markup; other raw text is text.
        {"<noscript><img src=\"ns(1).gif\"></noscript><textarea><img src=\"ta.gif\"></textarea>",
         {"ns(1).gif", "ta.gif"}},
        {"<iframe src=\"f.html\"><img src=\"if(1).gif\"></iframe><xmp>see x.gif</xmp>", {"if(1).gif", "x.gif"}},
        // A page's charset: ISO-8859-1's "\xE9" is "\xC3\xA9" in the UTF-8 file name.
        {"<meta charset=\"ISO-8859-1\"><img src=\"l\xE9.jpg\">", {"l\xC3\xA9.jpg"}},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"><img src=\"\x80.jpg\">",
         {"\xE2\x82\xAC.jpg"}},
        {"<meta charset=\"utf-8\"><img src=\"l\xE9.jpg\">", {"l\xE9.jpg"}},
        {"<img src=\"l\xE9.jpg\">", {"l\xE9.jpg"}},
        // A byte-order mark says UTF-8 whatever the meta says; a meta in a long head still counts.
        {"\xEF\xBB\xBF<meta charset=\"ISO-8859-1\"><img src=\"l\xC3\xA9.jpg\">", {"l\xC3\xA9.jpg"}},
        {longHead.c_str(), {"l\xC3\xA9.jpg"}},
        // Every charset a browser knows, a byte-order mark of UTF-16 too.
        {"<meta charset=\"koi8-r\"><img src=\"\xC6\xCF\xD4\xCF.jpg\">", {"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg"}},
        // srcset by its candidate rules, after its references are decoded: a URL runs to a
        // blank, commas in it included; a candidate's descriptors end at a comma.
        {R"x(<img srcset="a,b.jpg 1x,c.jpg, d.jpg 100w">)x", {"a,b.jpg", "c.jpg", "d.jpg"}},
        {R"x(<img srcset="e&#46;jpg 1x, f%2Ejpg 2x">)x", {"e.jpg", "f%2Ejpg"}, {}, {"e.jpg", "f%2Ejpg"}},
        // srcdoc is a page of its own: its names are read as a browser reads them there.
        {R"x(<iframe srcdoc="<img src=&quot;in.gif&quot; srcset=&quot;x.gif 1x&quot;>"></iframe>)x", {"in.gif", "x.gif"}},
        // A CSS escape ends at its blank; the name goes on after it.
        {"<style>a { background: url(a\\2d b.gif) } b { background: url(\\61 b.gif) }</style>", {"a-b.gif", "ab.gif"}},
        // The same-scheme relative form names the file.
        {R"x(<img src="http:pic.gif"><img src="https:sub/two.gif">)x", {"pic.gif", "two.gif"}},
        // Running text is read after its references are decoded: the quotes end the name.
        {"<p>&quot;q.jpg&quot; &#39;r.jpg&#39;</p>", {"q.jpg", "r.jpg"}},
    };
    for (const auto &c : cases) {
        const Names references = readPage(c.page, c.types).references;
        EXPECT_EQ(references, c.expected) << c.page;
        Names read;
        for (const std::string &name : references)
            read.push_back(fileNameAsBrowserReads(name));
        EXPECT_EQ(read, c.read.empty() ? c.expected : c.read) << c.page;
    }
}

TEST(PageReader, SeveralNamesInOneQuotedValue)
{
    const struct {
        const char *page;
        Names references, otherReferences;
    } cases[] = {
        {R"x(<div data-list="a.gif b.gif c.gif">)x", {"a.gif", "b.gif", "c.gif"}, {"a.gif b.gif c.gif"}},
        {R"x(<img srcset="h.jpg 1x, i.jpg 2x">)x", {"h.jpg", "i.jpg"}, {}},
        {R"x(<img srcset="a b.jpg 1x, c d.jpg 2x">)x", {"a b.jpg", "c d.jpg"}, {"b.jpg", "d.jpg"}},
        {R"x(<img src="my photo.jpg">)x", {"my photo.jpg"}, {"photo.jpg"}},
        {R"x(<img title="x.gif and y.gif" src="z.gif">)x", {"x.gif", "y.gif", "z.gif"}, {"x.gif and y.gif"}},
        // Outside a quoted value a blank ends the name: no other reading.
        {"<img src=a.gif alt=b.gif>", {"a.gif", "b.gif"}, {}},
    };
    for (const auto &c : cases) {
        const PageReading r = readPage(c.page, {});
        EXPECT_EQ(r.references, c.references) << c.page;
        EXPECT_EQ(r.otherReferences, c.otherReferences) << c.page;
    }

    // A long value, or quoted running text, is read in time and room linear in its length: 5000
    // names give 5000 names and one other reading, not a name for every prefix of the value.
    std::string value;
    for (int i = 0; i < 5000; ++i)
        value += "p" + std::to_string(i) + ".gif ";
    for (const std::string &page : {"<div data-list=\"" + value + "\">", "<p>\"" + value + "\"</p>"}) {
        const PageReading r = readPage(page, {});
        ASSERT_EQ(r.references.size(), 5000u);
        EXPECT_EQ(r.references.back(), "p4999.gif");
        size_t bytes = 0;
        for (const auto *list : {&r.references, &r.otherReferences})
            for (const std::string &name : *list)
                bytes += name.size();
        EXPECT_LE(bytes, 2 * page.size());
    }
}

TEST(PageReader, PagesNamedInAQuotedValueOrInText)
{
    const struct {
        const char *page;
        Names links, otherLinks;
    } cases[] = {
        {R"x(<a data-pages="a.html b.html">)x", {"a.html", "b.html"}, {"a.html b.html"}},
        {R"x(<a href="my page.html">)x", {"my page.html"}, {"page.html"}},
        // Text: from the nearest double quote before the name to the next one; such a page is
        // kept but never missing.
        {R"x(<p>Read "guide.html" first.</p>)x", {}, {"guide.html"}},
        {R"x(<p>See "our guide.html" or "faq.htm".</p>)x", {}, {"our guide.html", "guide.html", "faq.htm"}},
        // The quotes of a tag's value are no marks of the text around it.
        {R"x(<a href="x.gif">Read guide.html</a> and "y")x", {}, {}},
        {"<p>Read guide.html first.</p>", {}, {}},
        {"<p>Read \"guide.html first.</p>", {}, {}},
    };
    for (const auto &c : cases) {
        const PageReading r = readPage(c.page, {});
        EXPECT_EQ(r.links, c.links) << c.page;
        EXPECT_EQ(r.otherLinks, c.otherLinks) << c.page;
    }
}

// Running text between double quotes names a file as it names a page: from the quote, blanks
// included, and by the part after the last blank; a file name with a blank there keeps its file
// but is never missing, one without is a reference as before. Quotes with a tag between them
// are two values' ends, not marks of the text: there a blank still ends the name.
TEST(PageReader, NamesInQuotedRunningText)
{
    const struct {
        const char *page;
        Names references, otherReferences, links, otherLinks;
    } cases[] = {
        {R"x(<p>Picture: "holiday 2.jpg"</p>)x", {}, {"holiday 2.jpg", "2.jpg"}, {}, {}},
        {R"x(<p>Picture: "pics/holiday 2.jpg"</p>)x", {}, {"holiday 2.jpg", "2.jpg"}, {}, {}},
        {R"x(<p>See "our guide.html" by "holiday 2.jpg".</p>)x",
         {}, {"holiday 2.jpg", "2.jpg"}, {}, {"our guide.html", "guide.html"}},
        // What the old reading got right stays: pages written the same way, names without
        // blanks, attribute values, unquoted text.
        {R"x(<p>See "our guide.html" or "faq.htm".</p>)x", {}, {}, {}, {"our guide.html", "guide.html", "faq.htm"}},
        {R"x(<p>Picture: "photo.jpg"</p>)x", {"photo.jpg"}, {}, {}, {}},
        {R"x(<p>"a.gif b.gif"</p>)x", {"a.gif", "b.gif"}, {"a.gif b.gif"}, {}, {}},
        {R"x(<img src="my photo.jpg"><a href="my page.html">)x",
         {"my photo.jpg"}, {"photo.jpg"}, {"my page.html"}, {"page.html"}},
        {R"x(<img alt="holiday 2.jpg" src=x.gif>)x", {"holiday 2.jpg", "x.gif"}, {"2.jpg"}, {}, {}},
        {"<p>see my photo.jpg here</p>", {"photo.jpg"}, {}, {}, {}},
        {R"x(<a href="x.html">see my photo.jpg</a> and "y")x", {"photo.jpg"}, {}, {"x.html"}, {}},
        {R"x(<img src="a.gif"> see my photo.jpg <img src="b.gif">)x", {"a.gif", "photo.jpg", "b.gif"}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        const PageReading r = readPage(c.page, {});
        EXPECT_EQ(r.references, c.references) << c.page;
        EXPECT_EQ(r.otherReferences, c.otherReferences) << c.page;
        EXPECT_EQ(r.links, c.links) << c.page;
        EXPECT_EQ(r.otherLinks, c.otherLinks) << c.page;
    }
}

TEST(PageReader, StylesheetsNameTheirImages)
{
    const char *sheet = "/* url(old.gif) */\nbody { background: url(\"bg one.gif\") }\n"
                        ".x { background-image: url(img/tile.jpg); }";
    EXPECT_EQ(readPage(sheet, {}, TextKind::Stylesheet).references,
              (Names{"bg one.gif", "tile.jpg"}));
}

TEST(PageReader, LinksTable)
{
    const struct {
        const char *page;
        Names expected;
    } cases[] = {
        {R"x(<a href="about.html">)x", {"about.html"}},
        {R"x(<a href='single.htm'>)x", {"single.htm"}},
        {R"x(<a href=bare.shtml>)x", {"bare.shtml"}},
        {R"x(<a href="dir/page.html#top">)x", {"dir/page.html"}},
        {R"x(<a href="../up/page.html">)x", {"../up/page.html"}},
        {R"x(<a href="http://www.Example.com/docs/guide.htm?x=1">)x", {"http://www.Example.com/docs/guide.htm"}},
        {R"x(<a href="sub/">x</a><a href="/">)x", {"sub/", "/"}},
        {R"x(<a href="my page.html">)x", {"my page.html"}},
        {"<meta http-equiv=\"refresh\" content=\"0; url=next.html\">", {"next.html"}},
        // A refresh by the HTML standard's parsing: "url=" and its quotes may stand before the
        // URL or not; a URL may begin with the letters "url"; a time is digits and dots.
        {"<meta http-equiv=\"refresh\" content=\"0; a.html\">", {"a.html"}},
        {"<meta http-equiv=\"refresh\" content=\"5,b.html\">", {"b.html"}},
        {"<meta http-equiv=\"Refresh\" content=\" 1.5 ; URL = 'c.html' x\">", {"c.html"}},
        {"<meta http-equiv=\"refresh\" content=\"0; urlaub.html\">", {"urlaub.html"}},
        {"<meta http-equiv=\"refresh\" content=\"0 url=d.html\">", {"d.html"}},
        {"<meta http-equiv=\"refresh\" content=\"x; url=no.html\"><meta http-equiv=\"refresh\" content=\"5\">", {}},
        {"<meta http-equiv=\"refresh\" content=\"0x; url=no.html\">", {}},
        {"<a href=\"a.html\">a</a> <a href=\"b.html\">b</a>", {"a.html", "b.html"}},
        // Plain text and comments name no page; an unclosed quote does not stop anything.
        {"read index.htm for more", {}},
        {"<!-- <a href=\"old.html\"> -->", {}},
        {"<a href=\"broken.html>text", {}}, // a tag the page ends in is dropped by a browser
        {"<a href=\"broken.html>text\"><a href=\"next.html\">", {"next.html"}},
        {"<a href=\"x.html\">before</a><html>", {"x.html"}},
        // Images are no links.
        {R"x(<img src="a.gif">)x", {}},
        // A URL's name runs as a browser reads it; the extension is found after decoding.
        {R"x(<a href="p(2).html"><a href="x&#46;html"><a href="y%2Ehtml"><a href="sub\z.html">)x",
         {"p(2).html", "x&#46;html", "y%2Ehtml", "sub\\z.html"}},
        // A link that may name a folder; the page itself, a mail address, a script are none.
        {R"x(<a href="gal"><a href="#top"><a href="?p=2"><a href="mailto:a@b.html"><a href="data.php">)x", {"gal"}},
        {R"x(<a href="javascript:go('next.html')">)x", {"next.html"}},
        // The same-scheme relative form; the page of another host's query is never a link.
        {R"x(<a href="http:page.html"><a href="https://other.example/x.cgi?id=q.html">)x",
         {"http:page.html"}},
        // Server-side includes name pages, from the root or from the page.
        {R"x(<!--#include virtual="/inc/header.html" --><!--#include file='footer.htm' -->)x",
         {"/inc/header.html", "footer.htm"}},
        {R"x(<!-- #include virtual="old.html" --><!--#echo var="x.html" -->)x", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPage(c.page, {}).links, c.expected) << c.page;
}

TEST(PageReader, TextHelpers)
{
    EXPECT_EQ(percentDecoded("My%20Photo%2Ejpg%2"), "My Photo.jpg%2");
    EXPECT_EQ(percentDecoded("%zz%4"), "%zz%4");
    EXPECT_EQ(stripImageName("/a/b\\c.gif"), "c.gif");
    EXPECT_EQ(stripImageName("c.gif"), "c.gif");
    EXPECT_EQ(stripImageName("dir/"), "");
}

} // namespace
} // namespace tidyrun
