#pragma once
// What the Web Show presents after a run: for every linked page the files it uses (repeats
// kept) and its external links, and for every file the pages that use it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tidyrun {

struct WebShowPage {
    std::string path;
    std::string name;                   // the page's file name
    std::vector<std::string> files;     // images, audio and media it names, in order
    std::vector<std::string> externals; // its external links
};

struct WebShowFile {
    std::string name;
    std::vector<std::string> pages; // names of the pages that use it, once per use
};

struct WebShowModel {
    std::vector<WebShowPage> pages;
    std::vector<WebShowFile> files; // distinct names, ignoring letter case
};

// Reads each linked page for every image, audio and media name, whatever the type boxes say.
WebShowModel buildWebShow(const std::vector<std::string> &linkedPages,
                          const std::vector<std::pair<std::string, std::string>> &externalLinks);

// The picture key of a name: "jpg", "gif", "mid" (every audio and media type), else `other`.
std::string pictureOf(const std::string &name, const std::string &other);

} // namespace tidyrun
