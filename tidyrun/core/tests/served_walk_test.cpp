// The walk of a site is the walk a web server makes: hidden folders are served, symbolic links
// are followed (loops ended), and what a used link leads to stays. A link itself may move, as a
// link; nothing outside the Web Root moves.

#include "tidyrun/core/folder_walk.h"
#include "tidyrun/core/tidy_run.h"
#include "tidyrun/core/undo.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tidyrun {
namespace {

using test::fs::create_directory_symlink;
using test::fs::create_symlink;
using test::ScriptedOps;
using test::Silent;
using test::TempFolder;

// Every entry under `root` as it is: a link by its text (never followed), a file by its mode
// and bytes.
void addTree(const test::fs::path &folder, const std::string &prefix, std::map<std::string, std::string> &entries)
{
    // symlink_status describes the entry itself, so a link is recorded by its text and never
    // entered; a link to a folder therefore cannot make this recursion loop.
    for (const auto &entry : test::fs::directory_iterator(folder)) {
        const std::string relative = prefix + entry.path().filename().string();
        switch (entry.symlink_status().type()) {
        case test::fs::file_type::symlink:
            entries[relative] = "link " + test::fs::read_symlink(entry.path()).string();
            break;
        case test::fs::file_type::regular:
            // The permission bits are part of the entry, so a change of mode, such as a read-only
            // file made writable, shows up as a difference just as changed bytes do.
            entries[relative] = "file " + std::to_string(int(entry.symlink_status().permissions())) + " "
                + test::readFile(entry.path().string());
            break;
        // Anything that is neither a link nor a regular file is taken as a folder and read in
        // turn, its entries keyed by the relative path plus "/".
        default:
            entries[relative] = "folder";
            addTree(entry.path(), relative + "/", entries);
        }
    }
}

std::map<std::string, std::string> tree(const std::string &root)
{
    // A missing root gives an empty map, so a shape without an outside/ folder compares equal
    // before and after.
    std::map<std::string, std::string> entries;
    if (test::exists(root))
        addTree(root, "", entries);
    return entries;
}

std::string entryAt(const std::string &path)
{
    // The link test comes first so a dangling link is still described by its text instead of
    // reading as "nothing".
    if (test::fs::is_symlink(path))
        return "link " + test::fs::read_symlink(path).string();
    return test::exists(path) ? "file " + test::readFile(path) : std::string("nothing");
}

// One small site per shape, in web/ (the root of the run) and outside/ (beside it): what must
// stay in place as it was, and what must move (a link as a link).
struct Shape {
    const char *name;
    std::function<void(const TempFolder &)> build;
    std::vector<std::string> stay, move; // from the temporary folder
};

const std::vector<Shape> &shapes()
{
    // The table is built once on first use; each build lambda only writes into the folder it is
    // handed.
    static const std::vector<Shape> table = {
        {"a page in a hidden folder is read, and an unused file there moves",
         [](const TempFolder &t) {
             t.write("web/index.html", "<a href=\".drafts/draft.html\">draft</a>");
             t.write("web/.drafts/draft.html", "<img src=\"sketch.gif\">");
             t.write("web/.drafts/sketch.gif", "GIF-sketch");
             t.write("web/.drafts/unused.gif", "GIF-decoy");
         },
         {"web/.drafts/draft.html", "web/.drafts/sketch.gif"},
         {"web/.drafts/unused.gif"}},
        {"a used link to an image keeps the link and its target",
         [](const TempFolder &t) {
             t.write("web/index.html", "<img src=\"logo.gif\">");
             t.write("web/logos/logo-2024.gif", "GIF-2024");
             t.write("web/logos/logo-2019.gif", "GIF-2019");
             // logo.gif is named by the page and leads to logo-2024.gif; old.gif is named by
             // nothing, so the link moves and so does logo-2019.gif, which only that link reaches.
             create_symlink("logos/logo-2024.gif", t.path("web/logo.gif"));
             create_symlink("logos/logo-2019.gif", t.path("web/old.gif"));
         },
         {"web/logo.gif", "web/logos/logo-2024.gif"},
         {"web/old.gif", "web/logos/logo-2019.gif"}},
        {"a chain of links keeps every link on it",
         [](const TempFolder &t) {
             t.write("web/index.html", "<img src=\"banner.gif\">");
             t.write("web/art/banner-v3.gif", "GIF-v3");
             t.write("web/unused.gif", "GIF-decoy");
             // The second link's text is relative to art/, its own folder, so banner.gif resolves
             // through art/current.gif to art/banner-v3.gif.
             create_symlink("art/current.gif", t.path("web/banner.gif"));
             create_symlink("banner-v3.gif", t.path("web/art/current.gif"));
         },
         {"web/banner.gif", "web/art/current.gif", "web/art/banner-v3.gif"},
         {"web/unused.gif"}},
        {"an unused link moves as a link and its used target stays",
         [](const TempFolder &t) {
             t.write("web/index.html", "<img src=\"photo.jpg\">");
             t.write("web/photo.jpg", "JPEG");
             create_symlink("photo.jpg", t.path("web/alias.jpg"));
         },
         {"web/photo.jpg"},
         {"web/alias.jpg"}},
        {"a used link to a page keeps the page it leads to, read as the server reads it",
         [](const TempFolder &t) {
             t.write("web/index.html", "<a href=\"latest.html\">latest</a>");
             t.write("web/releases/r7.html", "<img src=\"r7.gif\">");
             t.write("web/releases/r7.gif", "GIF-r7");
             t.write("web/releases/r6.html", "<img src=\"r6.gif\">");
             t.write("web/releases/r6.gif", "GIF-r6");
             // r6.html moves because no page links it; r6.gif is in neither list, yet the count
             // check in the test allows only the listed moves, so it must stay where it is.
             create_symlink("releases/r7.html", t.path("web/latest.html"));
         },
         {"web/latest.html", "web/releases/r7.html", "web/releases/r7.gif"},
         {"web/releases/r6.html"}},
        {"the pages of a linked folder are read, and what they use stays",
         [](const TempFolder &t) {
             t.write("web/index.html", "<a href=\"current/\">current</a>");
             t.write("web/releases/v7/index.html", "<img src=\"shot.gif\">");
             t.write("web/releases/v7/shot.gif", "GIF-shot");
             t.write("web/releases/v7/old.gif", "GIF-decoy");
             // old.gif can be reached both directly and through current/, yet it must move exactly
             // once, under its path in releases/v7.
             create_directory_symlink("releases/v7", t.path("web/current"));
         },
         {"web/current", "web/releases/v7/index.html", "web/releases/v7/shot.gif"},
         {"web/releases/v7/old.gif"}},
        {"a folder linked from outside the root is read and never touched",
         [](const TempFolder &t) {
             t.write("web/index.html", "<a href=\"shared/guide.html\">guide</a>");
             t.write("web/guide.gif", "GIF-guide");
             t.write("web/unused.gif", "GIF-decoy");
             // The leading "/" names guide.gif from the Web Root, so the root's guide.gif stays
             // even though the page naming it lies outside.
             t.write("outside/shared/guide.html", "<img src=\"/guide.gif\">");
             t.write("outside/shared/far.gif", "GIF-far");
             t.write("outside/shared/lonely.html", "<p>no page links here</p>");
             // far.gif is read-only, and the test turns on removeReadOnly; because tree compares
             // modes, any change made through the link shows up as a failure.
             test::fs::permissions(t.path("outside/shared/far.gif"), test::fs::perms::owner_read);
             create_directory_symlink(t.path("outside/shared"), t.path("web/shared"));
         },
         {"web/shared", "web/guide.gif", "outside/shared/guide.html", "outside/shared/far.gif",
          "outside/shared/lonely.html"},
         {"web/unused.gif"}},
        {"a link to a file outside the root may move, its target is never touched",
         [](const TempFolder &t) {
             t.write("web/index.html", "<img src=\"used.gif\">");
             t.write("web/used.gif", "GIF-used");
             t.write("outside/elsewhere/far.gif", "GIF-far");
             // The link's text is absolute, pointing outside the root; it moves as a link while
             // far.gif keeps its place and bytes.
             create_symlink(t.path("outside/elsewhere/far.gif"), t.path("web/near.gif"));
         },
         {"web/used.gif", "outside/elsewhere/far.gif"},
         {"web/near.gif"}},
    };
    return table;
}

TEST(ServedWalk, WhatAServerServesThroughHiddenFoldersAndLinksStays)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        TempFolder t;
        shape.build(t);
        // Both the entries that should stay and those that should move are recorded before the
        // run, so moved ones can later be compared at their dumped place.
        std::map<std::string, std::string> before;
        for (const std::string &path : shape.stay)
            before[path] = entryAt(t.path(path));
        for (const std::string &path : shape.move)
            before[path] = entryAt(t.path(path));
        const auto outsideBefore = tree(t.path("outside"));
        ScriptedOps ops;
        Silent quiet;
        RunRequest request = test::oneRootRequest(t);
        request.removeReadOnly = true; // on the site's own files only, never through a link
        const RunOutcome out = runTidy(request, quiet, ops);
        EXPECT_EQ(out.end, RunOutcome::End::Done);
        std::map<std::string, std::string> moved; // original -> dumped
        for (const MoveRecord &m : out.moves) {
            moved[m.original] = m.dumped;
            // rfind with start 0 is a prefix test: every original path must begin with the web/
            // folder.
            EXPECT_EQ(m.original.rfind(t.path("web/"), 0), 0u) << m.original << " lies outside the Web Root";
        }
        for (const std::string &path : shape.stay) {
            EXPECT_EQ(moved.count(t.path(path)), 0u) << path;
            EXPECT_EQ(entryAt(t.path(path)), before[path]) << path;
        }
        for (const std::string &path : shape.move) {
            const auto found = moved.find(t.path(path));
            if (found == moved.end())
                ADD_FAILURE() << path << " did not move";
            else
                EXPECT_EQ(entryAt(found->second), before[path]) << path << " moved as something else";
        }
        // The counts must match, so a file that moved without being listed fails even when every
        // listed path behaves.
        EXPECT_EQ(moved.size(), shape.move.size());
        EXPECT_EQ(tree(t.path("outside")), outsideBefore);
    }
}

// Links back up, folders linked to each other, links to each other and a link to nothing end
// the walk's ways; the run goes through and moves only the unused file.
TEST(ServedWalk, LoopsAndDanglingLinksEndAndMoveNothingWrongly)
{
    // Each case adds links to the same site; folders lists, in walk order, the folders the walk
    // must report, each given relative to web/.
    const struct {
        const char *name;
        std::function<void(const TempFolder &)> link;
        std::vector<std::string> folders; // walked, from web/
    } loops[] = {
        {"a link to the folder above",
         [](const TempFolder &t) { create_directory_symlink("..", t.path("web/x/up")); },
         {"", "x/", "y/"}},
        {"a link to the root",
         [](const TempFolder &t) { create_directory_symlink(t.path("web"), t.path("web/y/root")); },
         {"", "x/", "y/"}},
        {"two folders linked to each other",
         [](const TempFolder &t) {
             // Each linked folder is walked once under its link's name, and the walk stops there
             // instead of going on to x/toy/tox/.
             create_directory_symlink("../y", t.path("web/x/toy"));
             create_directory_symlink("../x", t.path("web/y/tox"));
         },
         {"", "x/", "y/", "x/toy/", "y/tox/"}},
        {"two links to each other, and links to nothing",
         [](const TempFolder &t) {
             create_symlink("b.gif", t.path("web/a.gif"));
             create_symlink("a.gif", t.path("web/b.gif"));
             create_symlink("nowhere.gif", t.path("web/gone.gif"));
             create_symlink("nowhere.html", t.path("web/gone.html"));
             create_directory_symlink("nowhere", t.path("web/gone"));
         },
         {"", "x/", "y/"}},
    };
    for (const auto &loop : loops) {
        SCOPED_TRACE(loop.name);
        TempFolder t;
        t.write("web/index.html", "<img src=\"used.gif\"><a href=\"x/page.html\">x</a>");
        t.write("web/used.gif", "GIF-used");
        t.write("web/unused.gif", "GIF-decoy");
        t.write("web/x/page.html", "<img src=\"deep.gif\">");
        t.write("web/y/deep.gif", "GIF-deep");
        loop.link(t);

        WalkOptions options;
        options.take = WalkOptions::Take::Images;
        // Only the folder walk is checked here, taking images; no entry may be left unlisted
        // whichever loop is present.
        const WalkResult walk = walkFolders(t.path("web"), options);
        EXPECT_TRUE(walk.unlisted.empty());
        std::vector<std::string> folders;
        for (const std::string &folder : loop.folders)
            folders.push_back(t.path("web/") + folder);
        EXPECT_EQ(walk.folders, folders);

        const auto before = tree(t.path("web"));
        ScriptedOps ops;
        Silent quiet;
        // The full run must still finish with exactly one move, the unused decoy, whatever loops
        // or dangling links lie in the tree.
        const RunOutcome out = runTidy(test::oneRootRequest(t), quiet, ops);
        EXPECT_EQ(out.end, RunOutcome::End::Done);
        ASSERT_EQ(out.moves.size(), 1u);
        EXPECT_EQ(out.moves[0].original, t.path("web/unused.gif"));
        auto after = tree(t.path("web"));
        // Putting unused.gif's old entry back into the later map makes the equality prove that
        // nothing else changed, links and their texts included.
        after["unused.gif"] = before.at("unused.gif");
        EXPECT_EQ(after, before);
    }
}

// Undo puts back every moved link as a link with the same text, and every file byte for byte,
// whether the moves renamed or copied (across file systems).
TEST(ServedWalk, UndoRestoresMovedLinksAsLinks)
{
    // forceCopy makes every move a copy, as it would be across file systems; each of the four
    // moves then counts one copy, and none are counted otherwise.
    for (const bool crossing : {false, true}) {
        SCOPED_TRACE(crossing ? "copied" : "renamed");
        TempFolder t;
        t.write("web/index.html", "<img src=\"photo.jpg\">");
        t.write("web/photo.jpg", "JPEG");
        t.write("web/logos/old.gif", "GIF-old");
        create_symlink("photo.jpg", t.path("web/alias.jpg"));
        create_symlink("logos/old.gif", t.path("web/old.gif"));
        // This dangling absolute link must stay in place: the moved set below leaves it out, and
        // undo must bring the tree back to exactly the state it was in before.
        create_symlink("/no/such/place.gif", t.path("web/logos/absolute.gif"));
        create_symlink("../photo.jpg", t.path("web/logos/up.jpg"));
        const auto before = tree(t.path("web"));
        ScriptedOps ops;
        ops.forceCopy = crossing;
        Silent quiet;
        const RunOutcome out = runTidy(test::oneRootRequest(t), quiet, ops);
        ASSERT_EQ(out.end, RunOutcome::End::Done);
        EXPECT_EQ(ops.copies, crossing ? 4 : 0);
        std::set<std::string> moved;
        for (const MoveRecord &m : out.moves)
            moved.insert(m.original);
        // logos/old.gif moves because its only way in is the unused link old.gif, while
        // logos/up.jpg moves though its target photo.jpg is used.
        EXPECT_EQ(moved, (std::set<std::string>{t.path("web/alias.jpg"), t.path("web/old.gif"),
                                                t.path("web/logos/old.gif"), t.path("web/logos/up.jpg")}));
        EXPECT_EQ(test::readFile(t.path("web/photo.jpg")), "JPEG");
        // Undo reads the journal in the dump folder and puts each entry back, and the whole web
        // tree, including link texts and file modes, must then equal the tree from before the run.
        const UndoReport undo = undoJournal(t.path("dump"), ops);
        EXPECT_EQ(undo.restored, 4);
        EXPECT_TRUE(undo.failed.empty());
        EXPECT_EQ(tree(t.path("web")), before);
    }
}

// A link back at its place before the undo: the same link (an undo cut short between its copy
// and the delete of the dump's one) is the dump's spare and goes; another link there is the
// user's, and the dump's one stays to be undone.
TEST(ServedWalk, UndoTellsALinkThatCameBackFromAnotherOne)
{
    TempFolder t;
    t.write("web/index.html", "<img src=\"photo.jpg\">");
    t.write("web/photo.jpg", "JPEG");
    // Both links lead to the used photo.jpg, yet no page names either of them, so both move.
    create_symlink("photo.jpg", t.path("web/same.jpg"));
    create_symlink("photo.jpg", t.path("web/other.jpg"));
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(test::oneRootRequest(t), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_EQ(out.moves.size(), 2u);
    // Recreating same.jpg with its old text looks like an undo stopped after its copy, so the
    // dump's spare is removed and counted as restored.
    create_symlink("photo.jpg", t.path("web/same.jpg"));
    // other.jpg comes back with different text, so it is taken as the user's own link: it is left
    // alone, and the dump keeps its copy for a later undo.
    create_symlink("index.html", t.path("web/other.jpg"));
    const UndoReport undo = undoJournal(t.path("dump"), ops);
    EXPECT_EQ(undo.restored, 1);
    EXPECT_TRUE(undo.failed.empty());
    EXPECT_EQ(undo.leftAlone, std::vector<std::string>{t.path("web/other.jpg")});
    EXPECT_EQ(tree(t.path("dump/Images")), (std::map<std::string, std::string>{{"other.jpg", "link photo.jpg"}}));
}

} // namespace
} // namespace tidyrun
