#pragma once
// Repair of failed links in the tested pages, driven by the log: each "<Testing: " line opens a
// page, each reported link under it is repaired in the page, and the ">Results for " line ends
// that test of the page. A test whose results line is missing (it was stopped) is passed over. A
// page the log names more than once (tests run one after another without a Clear, or its folder
// named by two paths) is one page: it is read once, the links of every test of it are repaired,
// and it is put in place once. Pages are told apart by their real path (the folder's canonical
// path and the name).
//
// For a page P the backup is P's stem with ".bak" and the working copy its stem with ".t~p", the
// stem being P without the extension of its file name. Each page keeps its own original: the
// stem's backup is taken where it is free or holds this page's original (written by this run for
// it, or marked with the page's name in an extended attribute by an earlier repair, and then kept
// as it is, so that it holds the page as it was before the first repair; or unmarked while no
// other file of the folder has that stem, and then replaced); else P's whole name with ".bak" on
// the same terms; else the first "P-2.bak", "P-3.bak"... that is free or marked as P's. A backup
// that holds, or may hold, another page's original (page.htm
// and page.html) is never replaced, and the closing box names each backup kept under another
// name and why. Both the backup and the repaired page are written by the suite's durable write
// (suite/durable_write.h) and take the page's mode, owner and group (where this user may not give
// them, the repair stops with the reason). Their temporary files are hidden and carry the
// program's mark, ".<name>.quorrel-XXXXXX.tmp" (the backup's name, or the working copy's), so no
// file a user makes by hand is taken for one: the backup is renamed over an older backup, the
// working copy replaces the page by one rename, so the page is never missing or half-written; a
// working copy that cannot be put in place is removed. Before that, what a repair cut short left
// beside the page is removed: regular files of exactly those name forms, and a working copy or
// link "<stem>.t~p" of older versions (never followed); a user's "page.bak.201912" stays. Only
// regular files that their owner may write are repaired (a page marked read-only is left as it
// is), and a page whose backup or working name would be the page itself is refused. A step that
// fails stops the repair with a box that names the file and the system's reason.
//
// The links are found by link extraction (link_text.h) over the page as it is: within one test,
// each reported link is the next link of the page, in page order, whose extracted text is the
// reported one, and only that place is changed; a later test of the same page finds its links
// from the page's start again, and a place already repaired in this run stays as it is. A link
// inside a comment, or on a script's line that a repair commented out, is disabled already and
// stays as it is; a page that needs no change is neither
// rewritten nor backed up (the backup is written when the changed page is put in place). A mention
// of the same text elsewhere (running text, another link, an image outside an anchor) is never
// touched; a link that extraction took across a line break, or that the page does not hold, is
// reported as not found. The rewrite itself is in repair_text.h: type DisableLine turns the
// link's line into HTML comments where the line holds nothing else a browser shows, and
// otherwise the link's element; type ReplaceUrl puts a link to the page's own file (its name
// percent-encoded where needed, bytes above 127 too) in place of the URL itself and keeps the link's text in a comment
// at the end of the line.

#include "quorrel/core/prompter.h"

#include "quorrel/core/link_text.h"
#include "quorrel/core/repair_text.h"

#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <functional>
#include <map>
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
    explicit PageRepair(Prompter &prompter);

    // Repairs every page of the log; shows "All URL repairs completed" or, after the first step
    // that fails, "The URL repair did not succeed" with the file and the reason. Answers true on
    // success.
    bool run(const std::string &log, RepairType type);

    // The rename that puts a working copy in its page's place (::rename); tests make it fail.
    using Rename = std::function<int(const char *from, const char *to)>;
    void setRename(Rename rename) { rename_ = std::move(rename); }

private:
    bool beginPage(const QString &page);
    void repairUrl(const std::string &url, RepairType type);
    bool endPage();
    bool backUp(const struct stat &st);
    bool fail(const QString &why);
    bool chooseBackup(const QString &page, QString &backup, bool &written, QString &elsewhere);

    Prompter &prompter_;
    Rename rename_;
    QString page_;
    std::string fileName_;
    RepairText text_;
    std::vector<ExtractedLink> links_;  // the page's links, in page order
    std::vector<bool> repaired_;        // for each of them, whether this run has repaired it
    std::size_t next_ = 0;              // where the search for the next reported link starts
    QString failure_;                   // what failed, for the closing box
    QStringList notes_;                 // backups kept under another name, for the closing box
    // The backups written in this run, each with the page whose original it holds (real paths).
    std::map<QString, QString> backupOwners_;
};

} // namespace quorrel
