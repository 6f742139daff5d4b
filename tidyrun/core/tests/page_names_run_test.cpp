#include "tidyrun/core/tidy_run.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tidyrun {
namespace {

using test::TempFolder;

class Silent : public RunObserver {};

// What a page may use stays: every name of a quoted value that blanks set apart, the whole of
// such a value, and a page named in running text between double quotes.
TEST(PageNamesRun, EveryReadingOfAPageKeepsItsFile)
{
    TempFolder t;
    t.write("web/index.html",
            "<html><div data-list=\"a.gif b.gif c.gif\"></div><img src=\"two words.gif\">\n"
            "<img data-x=\"one.gif two.gif\"><p>Read \"guide.html\" first.</p></html>");
    for (const char *name : {"a.gif", "b.gif", "c.gif", "words.gif", "one.gif two.gif", "unused.gif",
                             "guide.html", "orphan.html"})
        t.write(std::string("web/") + name, name);
    const RunRequest r = test::oneRootRequest(t);
    test::ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    std::set<std::string> moved;
    for (const MoveRecord &m : out.moves)
        moved.insert(m.original);
    EXPECT_EQ(moved, (std::set<std::string>{t.path("web/unused.gif"), t.path("web/orphan.html")}));
    // "two words.gif" is the one name no file has; "one.gif" and "two.gif" are missing too.
    EXPECT_EQ(out.counts.missingImages, 3);
    EXPECT_EQ(out.counts.missingHtml, 0);
}

} // namespace
} // namespace tidyrun
