#pragma once
// What a test takes from the local files: the HTML files of a folder or folder tree and the links
// of one file (the reading of a page's text is in link_text.h).

#include "quorrel/core/link_text.h"

#include <QString>
#include <QStringList>

namespace quorrel {

// The same for a file; a file that cannot be read gives no links.
std::vector<ExtractedLink> extractLinksFromFile(const QString &path);

// Whether a full path names an HTML file: its upper-cased form holds ".HTM" or ".SHTM" after
// its first character (the folder part counts too).
bool isHtmlPath(const QString &fullPath);

// Appends the HTML files of one folder to the list, sorted by name. Folders, symbolic links and
// special files are passed over; a folder that cannot be listed adds nothing.
void addHtmlFilesInDir(QStringList &list, const QString &folder);

// Appends the HTML files of a folder tree: the folder's own files first, then each subfolder's
// tree, the subfolders taken from the last by name to the first. Folders whose name begins with
// "." and symbolic links are not entered.
void addHtmlFilesRecursive(QStringList &list, const QString &folder);

} // namespace quorrel
