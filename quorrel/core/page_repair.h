#pragma once
// Repair of failed links in the tested pages, driven by the log: each "<Testing: " line opens a
// page, each reported link under it is disabled in the page, and the ">Results for " line puts
// the repaired page in place. A page whose results line is missing (its test was stopped) is left
// as it was.
//
// For a page P the backup is P's stem with ".bak" and the working copy its stem with ".t~p", the
// stem being P without the extension of its file name. The page is first copied to its backup,
// which takes the page's mode and group (written under a fresh name, then renamed over an older
// backup); the repaired copy is created as a new file beside the page (a working copy or link
// already there fails the repair), given the page's mode and group, and then replaces the page
// by one rename, so the page is never missing or half-written. Only regular files are repaired,
// and a page whose backup or working name would be the page itself is refused.
//
// A link is found only where it stands whole: the character after it cannot continue a URL (a
// quote, a blank, '>', '<', the end of the line...), whatever comes before it, so
// "http://s.test/b" is not found in "http://s.test/bc". The search starts at the place the
// previous link of the page was found. Type DisableLine turns the whole line into an HTML
// comment; type ReplaceUrl puts the page's own file name in place of the URL and keeps the URL in
// a comment at the end of the line. Line ends and every byte of the page that is not rewritten
// stay as they were.

#include "quorrel/core/prompter.h"

#include <QString>

#include <string>
#include <vector>

namespace quorrel {

enum class RepairType { DisableLine = 0, ReplaceUrl = 1 };

struct RepairNames {
    QString backup;
    QString temporary;
};

RepairNames repairNames(const QString &page);

class PageRepair {
public:
    explicit PageRepair(Prompter &prompter) : prompter_(prompter) {}

    // Repairs every page of the log; shows "All URL repairs completed" or, after the first step
    // that fails, "The URL repair did not succeed". Answers true on success.
    bool run(const std::string &log, RepairType type);

private:
    bool beginPage(const QString &page);
    void repairUrl(const std::string &url, RepairType type);
    bool endPage();

    Prompter &prompter_;
    bool open_ = false;
    QString page_;
    std::string fileName_;
    std::vector<std::string> lines_;    // each with its own line end
    std::vector<bool> commented_;       // lines already turned into a comment
    std::size_t line_ = 0;              // where the search for the next link starts
    std::size_t offset_ = 0;
};

} // namespace quorrel
