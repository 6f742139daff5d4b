/*
 * Reads local files for link tests. A file is read whole and its bytes are passed to extractLinks.
 * Folders are listed with QDir to collect the files whose full path looks like HTML, and a folder
 * tree is walked depth first.
 */
#include "quorrel/core/link_extraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorrel {

std::vector<ExtractedLink> extractLinksFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return extractLinks(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool isHtmlPath(const QString &fullPath)
{
    const QString up = fullPath.toUpper();
    // The match may sit anywhere after index 0 and also catches ".HTML"; a folder named "docs.htm"
    // makes every file in it count.
    return up.indexOf(QLatin1String(".HTM")) > 0 || up.indexOf(QLatin1String(".SHTM")) > 0;
}

void addHtmlFilesInDir(QStringList &list, const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        const QString full = folder + QLatin1Char('/') + name;
        if (isHtmlPath(full))
            list.append(full);
    }
}

void addHtmlFilesRecursive(QStringList &list, const QString &folder)
{
    addHtmlFilesInDir(list, folder);
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    QStringList subfolders;
    for (const QString &name : names)
        if (!name.startsWith(QLatin1Char('.')))
            subfolders.append(folder + QLatin1Char('/') + name);
    // Example: subfolders "a" and "b" are listed by name, so b's tree is appended before a's.
    for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
        addHtmlFilesRecursive(list, *it);
}

} // namespace quorrel
