#pragma once
// The rewrite of one page's text by the repair, at the places where link extraction found the
// failed links. Plain C++: any bytes a user's file holds are read here.
//
// A line ends at CR LF, at LF or at a lone CR, and keeps its own line end. Disabling a link turns
// its element, or its whole line where the line holds nothing else a browser shows, into HTML
// comments; replacing it puts a name in the place of the URL itself and
// keeps the link's text in a comment at the end of the line. Every other byte stays as it was, and
// a browser shows the page as before, less what was disabled: no comment is begun inside a tag or
// inside another comment, and none is ended early by the text it holds.

#include "quorrel/core/html_spans.h"
#include "quorrel/core/link_text.h"

#include <string>
#include <vector>

namespace quorrel {

// The length of the URL itself at the start of a link as extraction took it (up to a double
// quote or the end of its quoted value). After an opening quote that is the whole link: the value
// up to its closing quote, blanks, apostrophes, "<" and ">" included. Otherwise it is the link up
// to its first blank, quote, "<" or ">", and also ")" when "url(" comes before it, as in a style.
// What follows is not part of the address: the ")" of url(...), the rest of a relative link.
std::size_t urlLength(const std::string &page, const ExtractedLink &link);

// A file name written as a link that names that file from a page beside it: every byte that would
// end the link or change what it means (blanks and other control bytes, quotes, "#", "?", "%",
// "&", "<", ">", "(", ")", ":", "\\", "`") percent-encoded, and every byte above 127, so that the
// link reads the same in the page's charset, whichever it is; other bytes as they are.
std::string linkToFile(const std::string &fileName);

class RepairText {
public:
    RepairText() = default;
    explicit RepairText(std::string page);

    // Whether a browser sees the link at all (ExtractedLink::live): not when it stands inside a
    // comment, inside other markup a browser never shows ("<!DOCTYPE ...>", "<?...>"), or in text
    // that is not markup (textarea, title, xmp, plaintext, CDATA, a module or JSON script...),
    // nor on a line of a classic script that is a comment from its start ("<!--", as a line this
    // repair disabled begins, "//" or "-->"). Such a link is left as it is: a repair is done once.
    bool isSeen(const ExtractedLink &link) const;

    // Each takes a link that extraction found in this page and that stands whole on one line
    // (ExtractedLink::standsWhole); a link that is not seen is left as it is.
    //
    // Hides the link from a browser, every byte kept, and nothing else a browser shows. Where the
    // link's line holds only the disabled links and markup that opens and closes on that line
    // (blanks between), the whole line is commented out; where it holds more (text outside the
    // links, another link, a start or end tag of an element that goes on past the line), only
    // the link's element is, from its start tag to its end tag. The line is taken whole after all
    // links of the page are disabled, so two failed links on one line make one commented line.
    // A byte-order mark stays the page's first bytes.
    //
    // Commenting out: the parts of the region not already in a comment each go into a comment of
    // their own; a "-->" in the region's own text ends one and a new one begins after it. A line
    // that begins or ends inside a tag takes in the lines of that tag. A link in the text of a
    // classic script hides its line of the script ("<!--" comments the rest of a script's line
    // too), unless those comments would move where the script ends (a "<script" or "<!--" of its
    // own); text that is not markup (a textarea's, a module's or a JSON script's) and the tags of
    // such elements stay as they are. A tag that opens an element whose content is not shown (a
    // template, noscript, an element with a hidden attribute) going on after the region, or
    // closes one begun before it, stays too, and so does every svg and math tag, unless it holds
    // the link. Where commenting the region's tags would change how the page after it is read (a
    // tag that leaves svg), only its text and the tags that hold links are commented, and where
    // even that would, the region stays.
    void disableLine(const ExtractedLink &link);
    // Puts name in the place of the URL itself (in double quotes where the URL was an attribute's
    // whole unquoted value), and the link's text in a comment at the end of its line; where the line ends inside a tag, right after that tag, where it ends inside a
    // comment, right before that comment, and where it ends in text that is not markup (a
    // textarea's), right before that element's start tag.
    void replaceUrl(const ExtractedLink &link, const std::string &name);

    // Whether any change was made.
    bool changed() const { return !disabled_.empty() || !replacements_.empty(); }
    const std::string &original() const { return page_; }
    // The page with every change made.
    std::string text() const;

private:
    struct Line {
        std::size_t begin;
        std::size_t body;  // the end of its text, where its line end begins
        std::size_t end;
    };
    struct Replacement {
        std::size_t offset;
        std::size_t length;
        std::string name;
        std::size_t commentAt;  // where the comment with the link's text goes
        std::string comment;
    };
    struct Insertion {
        std::size_t at;
        std::string text;
    };
    // A disabled link: its line (with the lines of a tag that crosses its ends) and its element
    // (for a link in a script's text, its line of the script).
    struct Disabled {
        std::size_t lineBegin;
        std::size_t lineEnd;
        std::size_t elementBegin;
        std::size_t elementEnd;
    };
    using Region = std::pair<std::size_t, std::size_t>;

    const Line &lineAt(std::size_t offset) const;
    void commentOut(std::size_t begin, std::size_t end, bool keepTags, std::vector<Insertion> &out) const;
    bool readsTheSame(const std::vector<Region> &regions, std::vector<Insertion> insertions) const;
    bool keepsScriptEnd(const HtmlSpan &span, const std::vector<Insertion> &insertions) const;
    std::vector<bool> hidingTags(std::vector<HtmlSpan>::const_iterator first, std::size_t end) const;
    std::size_t elementEnd(const HtmlSpan &startTag) const;
    bool holdsOnly(std::size_t begin, std::size_t end, const std::vector<Region> &elements) const;
    bool inScriptComment(const HtmlSpan &script, std::size_t offset) const;
    bool isUnquotedValue(const HtmlSpan &tag, std::size_t offset, std::size_t length) const;

    std::string page_;
    std::vector<Line> lines_;
    std::vector<HtmlSpan> spans_;
    std::size_t bom_ = 0;            // the length of the page's byte-order mark
    std::vector<Disabled> disabled_;  // in the order the links were disabled
    std::vector<Replacement> replacements_;                     // in page order
    std::vector<std::size_t> linkTags_;  // where the tags holding disabled links begin, sorted
};

// text in an HTML comment that text cannot end early: "<!--", text, "-->", with a new "<!--"
// after every "-->" or "--!>" inside text.
std::string asComment(const std::string &text);

} // namespace quorrel
