#pragma once
// The tidy run: walks the Web Root for pages and the Images Root for images, audio and media,
// reads every page (and stylesheet) for the files it names and the pages it links to, moves the
// files no page names and the pages no page links to into the dump folders, and writes the scan
// report. It knows no widgets: it reports through RunObserver and answers a RunOutcome whose
// boxes the caller shows. It may run on a worker thread; the observer is called from there.

#include "tidyrun/core/dump_paths.h"
#include "tidyrun/core/file_ops.h"
#include "tidyrun/core/folder_walk.h"
#include "tidyrun/core/journal.h"
#include "tidyrun/core/settings.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidyrun {

enum class BoxIcon { Critical, Exclamation, Information };

// A message box for the user: the text, and a title that names the situation.
struct Box {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::Critical;
};

struct RunRequest {
    std::string webRoot, imagesRoot, dumpRoot; // as typed in the three root boxes
    RunSettings settings;
    bool removeReadOnly = false;
    // Walk, read, match and report, but move nothing (what would move is left in place).
    bool scanOnly = false;
    // Tests: failures of the walks' listings and look-ups.
    WalkFaults walkFaults;
};

struct RunCounts {
    int64_t htmlFolders = 0, htmlFiles = 0, imageFolders = 0, imageFiles = 0;
    int64_t missingImages = 0, dumpedImages = 0, links = 0, missingHtml = 0, dumpedHtml = 0;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void caption(const QString &) {}
    // After the first walk: the HTML files and the image files counted (for the sliders).
    virtual void counted(int64_t /*htmlFiles*/, int64_t /*imageFiles*/) {}
    // The page loop: shown or hidden, then each page with its number.
    virtual void pagePanel(bool /*shown*/, const QString & /*firstLabel*/, const QString & /*secondLabel*/, int64_t /*total*/) {}
    virtual void pageProgress(int64_t /*done*/, const QString & /*name*/, const QString & /*page*/, int64_t /*count*/) {}
    // True while files move (the window disables closing then).
    virtual void moving(bool) {}
};

struct RunOutcome {
    enum class End {
        Done,    // every step ran
        Refused, // stopped before anything moved (checks, empty roots, the log or the journal
                 // not opened, an unreadable page or stylesheet, Stop pressed)
        Stopped, // an error stopped the run; what moved stays moved and can be undone
    } end = End::Done;
    std::vector<Box> boxes;   // shown in order when the run is over
    QString finalCaption;     // the caption to leave, when not "Tidyrun Pro Ready"
    bool dumpStarted = false; // files may have moved: the window takes this Dump Root's journal for Undo
    RunCounts counts;
    std::vector<MoveRecord> moves; // the completed moves of this run (the journal has them too)
    // Files whose move failed for a reason that does not stop the run, and that reason: they
    // stay where they were, and the log and a closing box list them.
    std::vector<std::pair<std::string, std::string>> notMoved;
    std::vector<std::string> linkedPages; // the pages of the Web Show
    std::vector<std::pair<std::string, std::string>> externalLinks; // link, page
};

struct RunClock {
    QDateTime now = QDateTime::currentDateTime();
    QLocale locale = QLocale::system();
};

// The checks made before anything happens: a blank Web Root or Dump Root, a Dump Root that is
// or lies inside a scanned root or holds one (the walks would pass over the dump and so over
// that root's folders), an empty base URL. The Images Root must be filled in already.
std::optional<Box> checkRequest(const RunRequest &request);

// The whole run after the checks. `stop` is honoured before the first move only.
RunOutcome runTidy(const RunRequest &request, RunObserver &observer, FileOps &ops,
                   const RunClock &clock = {}, const std::atomic<bool> *stop = nullptr);

// The box shown when another Tidyrun holds the journal of a Dump Root.
Box dumpRootInUse(const std::string &dumpRoot);

} // namespace tidyrun
