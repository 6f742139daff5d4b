#include "suite/text/html_tree_state.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace suite::html {

namespace {

// How far down the open elements an end tag looks for its element. A browser looks all the way;
// only a page nested thousands deep tells the difference, and such a page would otherwise cost
// time in the square of its depth.
constexpr std::size_t MaxSearch = 512;

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// What the tree builder needs to know of an HTML element's name, looked up once for a tag.
struct HtmlKind {
    bool isVoid = false;    // holds nothing and is never open
    bool special = false;   // what a browser's tree builder calls special: an end tag of a name
                            // without rules of its own does not reach past it, nor does an li,
                            // dd or dt past one to close an earlier one
    bool closesP = false;   // its start tag closes an open p (in button scope) first
    bool scopeEdge = false; // a search for an element in scope stops here
    std::int8_t closable = -1; // one of the elements a start tag may close before it opens
                               // (closeBefore), each counted while open: its number
};

// The elements a start tag may close before it opens, in the order of their counts.
constexpr std::string_view Closable[] = {"p",  "li",    "dd",    "dt",    "td",    "th",
                                         "tr", "tbody", "thead", "tfoot", "option"};

// The names with a kind, in a small open-addressed table: a look-up for every tag of a page
// costs a few byte reads and one or two compares.
class HtmlKinds {
public:
    HtmlKind &operator[](std::string_view name)
    {
        std::size_t at = slot(name);
        while (!slots_[at].name.empty() && slots_[at].name != name)
            at = (at + 1) % Size;
        slots_[at].name = name;
        return slots_[at].kind;
    }
    const HtmlKind *find(std::string_view name) const
    {
        for (std::size_t at = slot(name); !slots_[at].name.empty(); at = (at + 1) % Size) {
            if (slots_[at].name == name)
                return &slots_[at].kind;
        }
        return nullptr;
    }

private:
    static constexpr std::size_t Size = 512; // well over twice the names held
    static std::size_t slot(std::string_view name)
    {
        if (name.empty())
            return 0;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
        return (name.size() * 131 + byte(0) * 31 + byte(name.size() / 2) * 7 +
                byte(name.size() - 1)) %
               Size;
    }
    struct Slot {
        std::string_view name;
        HtmlKind kind;
    };
    std::array<Slot, Size> slots_{};
};

const HtmlKind &htmlKind(std::string_view name)
{
    static const HtmlKinds kinds = [] {
        HtmlKinds k;
        for (std::string_view n : {
                 "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                 "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"})
            k[n].isVoid = true;
        for (std::string_view n : {
                 "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                 "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup",
                 "dd", "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption",
                 "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
                 "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input",
                 "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta", "nav",
                 "noembed", "noframes", "noscript", "object", "ol", "p", "param", "plaintext",
                 "pre", "script", "search", "section", "select", "source", "style", "summary",
                 "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title",
                 "tr", "track", "ul", "wbr", "xmp"})
            k[n].special = true;
        for (std::string_view n : {
                 "address", "article", "aside", "blockquote", "center", "details", "dialog",
                 "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "header",
                 "hgroup", "main", "menu", "nav", "ol", "p", "section", "summary", "ul", "h1",
                 "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "plaintext", "xmp", "hr",
                 "li", "dd", "dt"})
            k[n].closesP = true;
        for (std::string_view n : {
                 "applet", "caption", "html", "table", "td", "th", "marquee", "object",
                 "template"})
            k[n].scopeEdge = true;
        for (std::size_t i = 0; i < std::size(Closable); ++i)
            k[Closable[i]].closable = static_cast<std::int8_t>(i);
        return k;
    }();
    static const HtmlKind other;
    const HtmlKind *found = kinds.find(name);
    return found ? *found : other;
}

// Start tags that, inside svg or math, close them: the HTML elements a page that forgot to
// close its svg goes on with.
bool breaksOut(const Token &tag)
{
    if (std::string_view(tag.name) == "font") {
        return findAttribute(tag, "color") || findAttribute(tag, "face") ||
               findAttribute(tag, "size");
    }
    return isOneOf(tag.name, {"b",      "big",     "blockquote", "body", "br",     "center",
                              "code",   "dd",      "div",        "dl",   "dt",     "em",
                              "embed",  "h1",      "h2",         "h3",   "h4",     "h5",
                              "h6",     "head",    "hr",         "i",    "img",    "li",
                              "listing", "menu",   "meta",       "nobr", "ol",     "p",
                              "pre",    "ruby",    "s",          "small", "span",  "strong",
                              "strike", "sub",     "sup",        "table", "tt",    "u",
                              "ul",     "var"});
}

// Inside a select a browser ignores every start tag but these and the ones that close it.
bool keptInSelect(std::string_view name)
{
    return isOneOf(name, {"option", "optgroup", "hr", "script", "template"});
}

// The tags of a table, which close a select opened inside a table.
bool isTablePart(std::string_view name)
{
    return isOneOf(name, {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"});
}

} // namespace

std::string_view TreeState::nameOf(const Element &element) const
{
    return std::string_view(names_).substr(element.nameAt, element.nameSize);
}

void TreeState::push(std::string_view name, Space space, bool htmlIntegrationPoint,
                     bool textIntegrationPoint)
{
    Element element;
    element.nameAt = names_.size();
    element.nameSize = name.size();
    element.space = space;
    element.htmlIntegrationPoint = htmlIntegrationPoint;
    element.textIntegrationPoint = textIntegrationPoint;
    names_.append(name);
    open_.push_back(element);
}

void TreeState::popTo(std::size_t size)
{
    if (size >= open_.size())
        return;
    for (std::size_t i = size; i < open_.size(); ++i) {
        if (open_[i].closable >= 0)
            --closableOpen_[static_cast<std::size_t>(open_[i].closable)];
    }
    names_.resize(open_[size].nameAt);
    open_.resize(size);
}

bool TreeState::inForeignElement() const
{
    return !open_.empty() && open_.back().space != Space::Html;
}

bool TreeState::startTag(const Token &tag)
{
    std::string_view name = tag.name;
    if (inSelect_) {
        if (name == "select") {
            closeSelect();
            return true;
        }
        if (name == "input" || name == "keygen" || name == "textarea" ||
            (selectInTable_ && isTablePart(name))) {
            closeSelect();
        } else if (!keptInSelect(name)) {
            return false;
        }
    }
    if (inForeignElement()) {
        const Element &current = open_.back();
        std::string_view currentName = nameOf(current);
        bool asHtml = current.htmlIntegrationPoint ||
                      (current.textIntegrationPoint && name != "mglyph" &&
                       name != "malignmark") ||
                      (current.space == Space::MathMl && currentName == "annotation-xml" &&
                       name == "svg");
        if (!asHtml)
            return startForeign(tag);
    }
    return startHtml(tag);
}

bool TreeState::startForeign(const Token &tag)
{
    if (breaksOut(tag)) {
        std::size_t size = open_.size();
        while (size > 0 && open_[size - 1].space != Space::Html &&
               !open_[size - 1].htmlIntegrationPoint && !open_[size - 1].textIntegrationPoint)
            --size;
        popTo(size);
        return startHtml(tag);
    }
    if (tag.selfClosing)
        return false;
    Space space = open_.back().space;
    if (space == Space::Svg) {
        push(tag.name, space, isOneOf(tag.name, {"foreignobject", "desc", "title"}), false);
    } else {
        const Attribute *encoding = findAttribute(tag, "encoding");
        bool htmlPoint = std::string_view(tag.name) == "annotation-xml" && encoding &&
                         (equalsIgnoringAsciiCase(encoding->value, "text/html") ||
                          equalsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
        push(tag.name, space, htmlPoint, isOneOf(tag.name, {"mi", "mo", "mn", "ms", "mtext"}));
    }
    return false;
}

bool TreeState::startHtml(const Token &tag)
{
    std::string_view name = tag.name;
    if (name == "svg" || name == "math") {
        if (!tag.selfClosing)
            push(name, name == "svg" ? Space::Svg : Space::MathMl, false, false);
        return false;
    }
    if (name == "select") {
        inSelect_ = true;
        selectInTable_ = tables_ > 0;
    } else if (name == "table") {
        ++tables_;
    }
    // HTML elements are followed so that an end tag inside svg or math that names an HTML
    // element open around it closes the svg with it ("<p><svg></p>"), and so that an
    // integration point's content ends with its own end tag.
    const HtmlKind &kind = htmlKind(name);
    if (!kind.isVoid) {
        if (kind.closesP) {
            closeOpen("p", [](const Element &e, std::string_view open) {
                return e.scopeEdge || open == "button";
            });
        }
        if (kind.closable >= 0)
            closeBefore(name);
        push(name, Space::Html, false, false);
        Element &element = open_.back();
        element.special = kind.special;
        element.scopeEdge = kind.scopeEdge;
        element.closable = kind.closable;
        if (kind.closable >= 0)
            ++closableOpen_[static_cast<std::size_t>(kind.closable)];
    }
    return true;
}

void TreeState::closeBefore(std::string_view name)
{
    // An li, dd or dt closes an earlier one unless a special element (but address, div and p)
    // stands between.
    const auto listItemEdge = [](const Element &e, std::string_view open) {
        return e.special && !isOneOf(open, {"address", "div", "p"});
    };
    const auto tableEdge = [](const Element &, std::string_view open) {
        return isOneOf(open, {"html", "table", "template"});
    };
    if (name == "li") {
        closeOpen("li", listItemEdge);
    } else if (name == "dd" || name == "dt") {
        closeOpen("dd", listItemEdge);
        closeOpen("dt", listItemEdge);
    } else if (name == "td" || name == "th") {
        closeOpen("td", tableEdge);
        closeOpen("th", tableEdge);
    } else if (name == "tr") {
        closeOpen("tr", tableEdge);
    } else if (name == "tbody" || name == "thead" || name == "tfoot") {
        for (std::string_view group : {"tbody", "thead", "tfoot"})
            closeOpen(group, tableEdge);
    } else if (name == "option") {
        closeOpen("option", [](const Element &, std::string_view open) { return open != "option"; });
    }
}

template <typename Edge> void TreeState::closeOpen(std::string_view name, Edge edge)
{
    const auto closable = std::find(std::begin(Closable), std::end(Closable), name);
    if (closable != std::end(Closable) &&
        closableOpen_[static_cast<std::size_t>(closable - std::begin(Closable))] == 0)
        return;
    const std::size_t size = open_.size();
    for (std::size_t i = size;
         i-- > 0 && open_[i].space == Space::Html && size - i <= MaxSearch;) {
        const std::string_view open = nameOf(open_[i]);
        if (open == name) {
            popTo(i);
            return;
        }
        if (edge(open_[i], open))
            return;
    }
}

void TreeState::endTag(const Token &tag)
{
    std::string_view name = tag.name;
    if (inSelect_) {
        // A select ignores every end tag but its own and those of a table around it.
        if (name == "select") {
            closeSelect();
            return;
        }
        if (!selectInTable_ || !isTablePart(name))
            return;
        closeSelect();
    }
    if (name == "table" && tables_ > 0)
        --tables_;
    if (!inForeignElement()) {
        endHtml(name);
        return;
    }
    // Inside svg or math an end tag closes the nearest open element of its name, down to the
    // first HTML element, below which HTML's rules take over.
    for (std::size_t i = open_.size(); i-- > 0 && open_.size() - i <= MaxSearch;) {
        if (nameOf(open_[i]) == name) {
            popTo(i);
            return;
        }
        if (i > 0 && open_[i - 1].space == Space::Html) {
            endHtml(name);
            return;
        }
    }
}

void TreeState::closeSelect()
{
    inSelect_ = false;
    endHtml("select");
}

// An HTML end tag, as a browser's "in body" rules take it, searching from the current element
// down (through svg and math elements, which an end tag reaching HTML's rules closes with the
// element it names): the end tag of a special element closes the nearest open one of its name
// in scope (p in button scope, li in list item scope); any other closes the nearest open one
// where no special element stands between. An integration point ends the search either way. The
// end tags of html, head and body close nothing (a browser only changes how it reads what
// follows), and "</br>" reads as a br.
void TreeState::endHtml(std::string_view name)
{
    const bool special = htmlKind(name).special;
    const bool inScope = special && !isOneOf(name, {"br", "html", "head", "body"});
    if (special && !inScope)
        return;
    const std::size_t size = open_.size();
    for (std::size_t i = size; i-- > 0 && size - i <= MaxSearch;) {
        const Element &element = open_[i];
        if (element.htmlIntegrationPoint || element.textIntegrationPoint)
            return;
        if (element.space != Space::Html)
            continue;
        const std::string_view open = nameOf(element);
        if (open == name) {
            popTo(i);
            return;
        }
        const bool edge = inScope ? element.scopeEdge || (name == "p" && open == "button") ||
                                        (name == "li" && (open == "ol" || open == "ul"))
                                  : element.special;
        if (edge)
            return;
    }
}

} // namespace suite::html
