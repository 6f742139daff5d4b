/*
 * Builds the Web Show model from a run's linked pages and external links, and picks a picture key
 * for a file name. buildWebShow first fills per-page labels and external-link numbers, then reads
 * each page and numbers every file name it finds through a NameIndex. Because fileNames and
 * filePages grow only when the index adds a name, a file's number is also its position in both
 * lists.
 */
#include "tidyrun/core/web_show.h"

#include "tidyrun/core/file_kinds.h"
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/name_index.h"
#include "tidyrun/core/page_reader.h"

#include <unordered_map>

namespace tidyrun {

WebShowModel buildWebShow(const std::vector<std::string> &linkedPages,
                          const std::vector<std::pair<std::string, std::string>> &externalLinks)
{
    WebShowModel model;
    model.pagePaths = linkedPages;
    const size_t pages = linkedPages.size();
    model.pageFiles.resize(pages);
    model.pageExternals.resize(pages);

    // Labels: the file name, and the folder too where linked pages share a name.
    std::unordered_map<std::string, int> named;
    // Counts how many linked pages share each name, so that only repeated names get their folder
    // added.
    for (const std::string &path : linkedPages)
        ++named[stripImageName(path)];
    for (const std::string &path : linkedPages) {
        const std::string name = stripImageName(path);
        // A repeated name keeps its folder: the path minus as many trailing characters as the name
        // has, e.g. "index.html  (a/)".
        model.pageLabels.push_back(named[name] > 1 ? name + "  (" + path.substr(0, path.size() - name.size()) + ")"
                                                   : name);
    }

    std::unordered_map<std::string, uint32_t> pageIndex;
    for (size_t i = 0; i < pages; ++i)
        pageIndex.emplace(linkedPages[i], uint32_t(i));
    // Each occurrence of a link gets its own entry in externals; a link whose page is not among
    // the linked pages is dropped.
    for (const auto &[link, from] : externalLinks) {
        const auto found = pageIndex.find(from);
        if (found == pageIndex.end())
            continue;
        model.pageExternals[found->second].push_back(uint32_t(model.externals.size()));
        model.externals.push_back(link);
    }

    NameIndex fileIndex; // numbered as in model.fileNames
    // Gives a name its number, appending it and an empty page list the first time it is added.
    const auto fileNumber = [&](const std::string &name) {
        const auto [id, added] = fileIndex.add(name);
        if (added) {
            model.fileNames.push_back(name);
            model.filePages.emplace_back();
        }
        return id;
    };
    FileOps files;
    std::string text;
    for (size_t i = 0; i < pages; ++i) {
        // The read's error is ignored, so an unread page yields whatever text holds, which
        // readPage treats as naming nothing.
        files.readFile(linkedPages[i], text); // a page that cannot be read names nothing
        const std::vector<std::string> names = readPage(std::move(text), TypeFlags::all()).references;
        if (names.empty()) {
            // Such a page is listed under the NoImage entry's pages but gets nothing in its own
            // file list.
            model.filePages[fileNumber(NoImage)].push_back(uint32_t(i));
            continue;
        }
        for (const std::string &written : names) {
            // The file a browser asks for: "lo&#103;o.gif" and "logo.gif" are one file.
            const std::string read = fileNameAsBrowserReads(written);
            // An empty decoded name falls back to the name as written.
            const uint32_t file = fileNumber(read.empty() ? written : read);
            model.pageFiles[i].push_back(file);
            model.filePages[file].push_back(uint32_t(i));
        }
    }
    return model;
}

std::string pictureOf(const std::string &name, const std::string &other)
{
    switch (kindOfName(name)) {
    case FileKind::Image: {
        const std::string lower = lowerCase(name);
        // The extension is searched anywhere in the lowered name; ".jp" covers both ".jpg" and
        // ".jpeg".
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
