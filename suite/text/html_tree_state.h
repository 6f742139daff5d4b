#pragma once
// The little of a browser's tree builder that decides how its tokenizer reads what follows a tag:
// which svg and math elements are open (inside them "<![CDATA[" opens a CDATA section and
// script, style or title are ordinary elements) and whether a select is open (which ignores
// most tags; inside a table, the table's tags close it). A browser's tree builder does far more; the rest never changes how text is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace suite::html {

struct Token;

class TreeState {
public:
    // A start tag as the tree builder takes it. True when it is read as an HTML element (so that
    // script, style, textarea and their kin switch the tokenizer to their text), false when it
    // is an svg or math element or a tag a browser ignores here.
    bool startTag(const Token &tag);
    void endTag(const Token &tag);

    // Whether the current element is an svg or math one, where CDATA sections exist.
    bool inForeignElement() const;

private:
    enum class Space : unsigned char { Html, Svg, MathMl };
    struct Element {
        std::size_t nameAt = 0; // in names_
        std::size_t nameSize = 0;
        Space space = Space::Html;
        bool htmlIntegrationPoint = false; // svg foreignObject, desc, title; math annotation-xml
        bool textIntegrationPoint = false; // math mi, mo, mn, ms, mtext
        bool special = false;   // HTML: an element a browser's tree builder calls special
        bool scopeEdge = false; // HTML: a search for an element in scope stops here
        std::int8_t closable = -1; // HTML: which of closableOpen_ counts it, -1 for none
    };

    std::string_view nameOf(const Element &element) const;
    void push(std::string_view name, Space space, bool htmlIntegrationPoint,
              bool textIntegrationPoint);
    void popTo(std::size_t size);
    bool startForeign(const Token &tag);
    bool startHtml(const Token &tag);
    // Closes what an HTML start tag of li, dd, dt, a table part or option closes before it
    // opens: an li before the next, a cell, row or row group before the next one. (A block's
    // start tag closes an open p first; startHtml does that.)
    void closeBefore(std::string_view name);
    // Closes the nearest open HTML element of this name unless an element for which `edge`
    // answers true stands between.
    template <typename Edge> void closeOpen(std::string_view name, Edge edge);
    void endHtml(std::string_view name);
    void closeSelect();

    // The open elements, HTML, svg and math, as far as the reading needs them. Names live one
    // after another in names_, so that steady use allocates nothing.
    std::vector<Element> open_;
    std::string names_;
    // How many of each element a start tag may close before it opens are open (p, li, dd, dt,
    // td, th, tr, tbody, thead, tfoot, option).
    std::array<std::uint32_t, 11> closableOpen_{};
    bool inSelect_ = false;
    bool selectInTable_ = false; // table tags close it
    int tables_ = 0;             // tables open
};

} // namespace suite::html
