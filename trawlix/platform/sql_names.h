#pragma once
// A table, column or index name as SQL text: in double quotes, a double quote doubled.

#include <string>

namespace trawlix {

inline std::string quoteName(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace trawlix
