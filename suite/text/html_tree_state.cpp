#include "suite/text/html_tree_state.h"

#include "suite/text/html_tokenizer.h"

#include <algorithm>
#include <initializer_list>

namespace suite::html {

namespace {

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
    if (tag.name == "font") {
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

bool closesSelect(std::string_view name)
{
    return isOneOf(name, {"select", "input", "keygen", "textarea", "caption", "table", "tbody",
                          "tfoot", "thead", "tr", "td", "th"});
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
    if (inSelect_) {
        if (tag.name == "select") {
            inSelect_ = false;
            endHtml("select", open_.size());
            return true;
        }
        if (closesSelect(tag.name)) {
            inSelect_ = false;
            endHtml("select", open_.size());
        } else if (!keptInSelect(tag.name)) {
            return false;
        }
    }
    if (inForeignElement()) {
        const Element &current = open_.back();
        std::string_view currentName = nameOf(current);
        bool asHtml = current.htmlIntegrationPoint ||
                      (current.textIntegrationPoint && tag.name != "mglyph" &&
                       tag.name != "malignmark") ||
                      (current.space == Space::MathMl && currentName == "annotation-xml" &&
                       tag.name == "svg");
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
        bool htmlPoint = tag.name == "annotation-xml" && encoding &&
                         (equalsIgnoringAsciiCase(encoding->value, "text/html") ||
                          equalsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
        push(tag.name, space, htmlPoint, isOneOf(tag.name, {"mi", "mo", "mn", "ms", "mtext"}));
    }
    return false;
}

bool TreeState::startHtml(const Token &tag)
{
    if (tag.name == "svg" || tag.name == "math") {
        if (!tag.selfClosing)
            push(tag.name, tag.name == "svg" ? Space::Svg : Space::MathMl, false, false);
        return false;
    }
    if (tag.name == "select")
        inSelect_ = true;
    // HTML elements are followed only inside svg and math, to know when their integration
    // points' content ends.
    if (!open_.empty() && !isVoid(tag.name))
        push(tag.name, Space::Html, false, false);
    return true;
}

void TreeState::endTag(const Token &tag)
{
    if (inSelect_) {
        // A select ignores every end tag but its own and those of the table around it.
        if (closesSelect(tag.name) && tag.name != "input" && tag.name != "keygen" &&
            tag.name != "textarea") {
            inSelect_ = false;
            endHtml("select", open_.size());
        }
        return;
    }
    if (!inForeignElement()) {
        endHtml(tag.name, open_.size());
        return;
    }
    // Inside svg or math an end tag closes the nearest open element of its name, down to the
    // first HTML element, below which HTML's rules take over.
    for (std::size_t i = open_.size(); i-- > 0;) {
        if (nameOf(open_[i]) == tag.name) {
            popTo(i);
            return;
        }
        if (i > 0 && open_[i - 1].space == Space::Html) {
            endHtml(tag.name, i);
            return;
        }
    }
}

// An HTML end tag closes the nearest open HTML element of its name below `below`, as long as no
// svg or math element stands between.
void TreeState::endHtml(std::string_view name, std::size_t below)
{
    for (std::size_t i = below; i-- > 0 && open_[i].space == Space::Html;) {
        if (nameOf(open_[i]) == name) {
            popTo(i);
            return;
        }
    }
}

} // namespace suite::html
