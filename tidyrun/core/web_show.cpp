#include "tidyrun/core/web_show.h"

#include "tidyrun/core/file_kinds.h"
#include "tidyrun/core/page_reader.h"

#include <fstream>
#include <iterator>
#include <unordered_map>

namespace tidyrun {

WebShowModel buildWebShow(const std::vector<std::string> &linkedPages,
                          const std::vector<std::pair<std::string, std::string>> &externalLinks)
{
    WebShowModel model;
    std::unordered_map<std::string, size_t> fileIndex;
    for (const std::string &path : linkedPages) {
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        WebShowPage page;
        page.path = path;
        page.name = stripImageName(path);
        page.files = readPage(text, TypeFlags::all()).references;
        for (const auto &[link, from] : externalLinks)
            if (from == path)
                page.externals.push_back(link);
        for (const std::string &file : page.files) {
            const std::string key = lowerCase(file);
            auto found = fileIndex.find(key);
            if (found == fileIndex.end()) {
                found = fileIndex.emplace(key, model.files.size()).first;
                model.files.push_back({file, {}});
            }
            model.files[found->second].pages.push_back(page.name);
        }
        model.pages.push_back(std::move(page));
    }
    return model;
}

std::string pictureOf(const std::string &name, const std::string &other)
{
    switch (kindOfName(name)) {
    case FileKind::Image: {
        const std::string lower = lowerCase(name);
        if (lower.find(".gif") != std::string::npos)
            return "gif";
        if (lower.find(".jp") != std::string::npos)
            return "jpg";
        return other;
    }
    case FileKind::Wav:
    case FileKind::Mid:
    case FileKind::Ra:
    case FileKind::Avi:
    case FileKind::Mov:
    case FileKind::Mpg:
        return "mid";
    default:
        return other;
    }
}

} // namespace tidyrun
