#include "suite/text/html_tree_state.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <initializer_list>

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

// HTML elements that hold nothing and are never open.
bool isVoid(std::string_view name)
{
    return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame",
                          "hr", "img", "input", "keygen", "link", "meta", "param", "source",
                          "track", "wbr"});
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
    // HTML elements are followed only inside svg and math, to know when their integration
    // points' content ends.
    if (!open_.empty() && !isVoid(name))
        push(name, Space::Html, false, false);
    return true;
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
        endHtml(name, open_.size());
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
            endHtml(name, i);
            return;
        }
    }
}

void TreeState::closeSelect()
{
    inSelect_ = false;
    endHtml("select", open_.size());
}

// An HTML end tag closes the nearest open HTML element of its name below `below`, as long as no
// svg or math element stands between.
void TreeState::endHtml(std::string_view name, std::size_t below)
{
    for (std::size_t i = below;
         i-- > 0 && open_[i].space == Space::Html && below - i <= MaxSearch;) {
        if (nameOf(open_[i]) == name) {
            popTo(i);
            return;
        }
    }
}

} // namespace suite::html
