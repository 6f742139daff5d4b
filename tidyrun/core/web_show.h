#pragma once
// What the Web Show presents after a run: for every linked page the files it uses (repeats
// kept) and its external links, and for every file the pages that use it. Each name is held
// once; pages, files and links refer to each other by number, so the trees can be built from
// this data as their branches open.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tidyrun {

struct WebShowModel {
    std::vector<std::string> pagePaths;  // the linked pages
    std::vector<std::string> pageLabels; // their file names; with the folder when two share one
    std::vector<std::string> fileNames;  // distinct names (ignoring letter case), in order found
    std::vector<std::string> externals;  // the external links of the linked pages
    std::vector<std::vector<uint32_t>> pageFiles;     // per page: its files, in order, repeats kept
    std::vector<std::vector<uint32_t>> pageExternals; // per page: its external links
    std::vector<std::vector<uint32_t>> filePages;     // per file: the pages that use it, once per use
};

// The entry that stands for the files of a page that names none.
inline constexpr const char *NoImage = "NoImage";

// Reads each linked page for every image, audio and media name, whatever the type boxes say;
// a name is taken as a browser reads it (character references decoded).
// A page that names no file is listed under "NoImage".
WebShowModel buildWebShow(const std::vector<std::string> &linkedPages,
                          const std::vector<std::pair<std::string, std::string>> &externalLinks);

// The picture key of a name: "jpg", "gif", "mid" (every audio and media type), else `other`.
std::string pictureOf(const std::string &name, const std::string &other);

} // namespace tidyrun
