#pragma once
// The rewrite of one page's text by the repair, at the places where link extraction found the
// failed links. Plain C++: any bytes a user's file holds are read here.
//
// A line ends at CR LF, at LF or at a lone CR, and keeps its own line end. Disabling a link turns
// its whole line into an HTML comment; replacing it puts a name in the place of the URL itself
// and keeps the link's text in a comment at the end of the line. Every other byte stays as it was.

#include "quorrel/core/link_text.h"

#include <string>
#include <vector>

namespace quorrel {

// The length of the URL itself at the start of a link as extraction took it (up to a double
// quote). After an opening double quote that is the whole link: the value up to its closing quote,
// blanks, apostrophes and "<" included. After an opening single quote it is the link up to the
// closing single quote. Otherwise it is the link up to its first blank, quote, "<" or ">", and
// also ")" when "url(" comes before it, as in a style. What follows is not part of the address:
// an attribute after an unquoted or single-quoted link, the ")" of url(...).
std::size_t urlLength(const std::string &page, const ExtractedLink &link);

// A file name written as a link that names that file from a page beside it: every byte that would
// end the link or change what it means (blanks and other control bytes, quotes, "#", "?", "%",
// "&", "<", ">", "(", ")", ":", "\\", "`") percent-encoded; other bytes as they are.
std::string linkToFile(const std::string &fileName);

class RepairText {
public:
    RepairText() = default;
    explicit RepairText(std::string page);

    // Each takes a link that extraction found in this page and that stands whole on one line
    // (ExtractedLink::standsWhole), in page order.
    // "<!--" before the link's line and "-->" before its line end; a line already disabled stays.
    void disableLine(const ExtractedLink &link);
    // name in the place of the URL itself, and "<!--", the link, "-->" at the end of its line.
    void replaceUrl(const ExtractedLink &link, const std::string &name);

    // The page with every change made.
    std::string text() const;

private:
    struct Line {
        std::size_t begin;
        std::size_t body;  // the end of its text, where its line end begins
        std::size_t end;
        bool disabled = false;
    };
    struct Replacement {
        std::size_t offset;
        std::size_t length;
        std::string name;
        std::string comment;
    };

    Line &lineAt(std::size_t offset);

    std::string page_;
    std::vector<Line> lines_;
    std::vector<Replacement> replacements_;  // in page order
};

} // namespace quorrel
