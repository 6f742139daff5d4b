#pragma once
// The pages of a folder that an HTML page links: for tests that follow a report set's links.

#include <string>
#include <vector>

namespace wst {

// The targets of the page's href attributes that name a page of its own folder, in order (links
// to the web and into other folders aside).
inline std::vector<std::string> pagesLinkedFrom(const std::string &text)
{
    std::vector<std::string> names;
    const std::string href = "href=\"";
    for (size_t at = text.find(href); at != std::string::npos; at = text.find(href, at + 1)) {
        const size_t start = at + href.size();
        const std::string name = text.substr(start, text.find('"', start) - start);
        if (name.find(':') == std::string::npos && name.find('/') == std::string::npos)
            names.push_back(name);
    }
    return names;
}

} // namespace wst
