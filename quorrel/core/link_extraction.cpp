#include "quorrel/core/link_extraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace quorrel {

const char *const SuppliedAnchorName = "Quorrel supplied this anchor name";

namespace {

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Position of the upper-case needle in text, comparing text in upper case; npos when absent.
std::size_t findNoCase(const std::string &text, std::size_t from, std::size_t to,
                       const char *needle, std::size_t needleLength)
{
    if (to - from < needleLength)
        return std::string::npos;
    const char first = needle[0];
    for (std::size_t i = from; i + needleLength <= to; ++i) {
        if (upper(text[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < needleLength && upper(text[i + k]) == needle[k])
            ++k;
        if (k == needleLength)
            return i;
    }
    return std::string::npos;
}

// Reads the page one byte at a time with CR and LF dropped.
class ByteReader {
public:
    explicit ByteReader(const std::string &bytes) : bytes_(bytes) {}
    bool next(char &c)
    {
        while (pos_ < bytes_.size()) {
            c = bytes_[pos_++];
            if (c != '\r' && c != '\n')
                return true;
        }
        return false;
    }

private:
    const std::string &bytes_;
    std::size_t pos_ = 0;
};

// First pass: the anchor texts, each line started by a line break.
std::string copyAnchors(const std::string &page)
{
    std::string out;
    ByteReader in(page);
    char c0 = 0, c1 = 0;
    if (!in.next(c0) || !in.next(c1))
        return out;
    bool inside = false;
    for (;;) {
        if (c0 == '<' && upper(c1) == 'A') {
            inside = true;
            out += "\r\n";
            if (!in.next(c0) || !in.next(c1))
                break;
            continue;
        }
        if (inside) {
            out += c0;
            if (c0 == '<' && c1 == '/')
                inside = false;
        }
        c0 = c1;
        if (!in.next(c1))
            break;
    }
    return out;
}

void takeLink(const std::string &text, std::size_t begin, std::size_t end,
              std::vector<ExtractedLink> &links)
{
    std::size_t at = findNoCase(text, begin, end, "HTTP://", 7);
    if (at == std::string::npos)
        at = findNoCase(text, begin, end, "FTP://", 6);
    if (at == std::string::npos || at == begin)
        return;
    const std::size_t quote = text.find('"', at);
    if (quote == std::string::npos || quote >= end)
        return;
    const std::size_t gt = text.find('>', quote);
    if (gt == std::string::npos || gt >= end)
        return;
    const std::size_t lt = text.find('<', gt + 1);
    if (lt == std::string::npos || lt >= end)
        return;
    std::size_t urlEnd = quote;
    while (urlEnd > at && std::isspace(static_cast<unsigned char>(text[urlEnd - 1])))
        --urlEnd;
    ExtractedLink link;
    link.url.assign(text, at, urlEnd - at);
    link.anchor.assign(text, gt + 1, lt - gt - 1);
    if (link.anchor.empty())
        link.anchor = SuppliedAnchorName;
    links.push_back(std::move(link));
}

std::size_t prefixLength(Scheme scheme)
{
    return scheme == Scheme::Http ? 7 : 6;
}

// The text after the prefix up to the first "/" (the authority), or npos-length when the link
// is not longer than its prefix.
bool authorityOf(const std::string &url, Scheme scheme, std::string &authority)
{
    const std::size_t prefix = prefixLength(scheme);
    if (url.size() <= prefix)
        return false;
    authority = url.substr(prefix);
    const std::size_t slash = authority.find('/');
    if (slash != std::string::npos)
        authority.resize(slash);
    return true;
}

} // namespace

std::vector<ExtractedLink> extractLinks(const std::string &page)
{
    std::vector<ExtractedLink> links;
    const std::string anchors = copyAnchors(page);
    // Second pass, line by line; a line is taken whole, however long.
    std::size_t begin = 0;
    while (begin <= anchors.size()) {
        std::size_t end = anchors.find("\r\n", begin);
        if (end == std::string::npos)
            end = anchors.size();
        if (end > begin)
            takeLink(anchors, begin, end, links);
        begin = end + 2;
    }
    return links;
}

std::vector<ExtractedLink> extractLinksFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return extractLinks(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

Scheme schemeOf(const std::string &url)
{
    return !url.empty() && upper(url[0]) == 'F' ? Scheme::Ftp : Scheme::Http;
}

std::string hostFromUrl(const std::string &url, Scheme scheme)
{
    std::string host;
    if (!authorityOf(url, scheme, host))
        return {};
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos)
        host.resize(colon);
    return host;
}

std::string portFromUrl(const std::string &url, Scheme scheme)
{
    std::string authority;
    if (authorityOf(url, scheme, authority)) {
        const std::size_t colon = authority.find(':');
        if (colon != std::string::npos && colon + 1 < authority.size())
            return authority.substr(colon + 1);
    }
    return scheme == Scheme::Http ? "80" : "21";
}

std::string pathFromUrl(const std::string &url, Scheme scheme)
{
    const std::size_t prefix = prefixLength(scheme);
    if (url.size() <= prefix)
        return {};
    const std::size_t slash = url.find('/', prefix);
    if (slash == std::string::npos)
        return "/";
    std::string path = url.substr(slash);
    const std::size_t hash = path.find('#');
    if (hash != std::string::npos)
        path.resize(hash);
    return path;
}

bool isHtmlPath(const QString &fullPath)
{
    const QString up = fullPath.toUpper();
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
    for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
        addHtmlFilesRecursive(list, *it);
}

} // namespace quorrel
