#include "tidyrun/core/tidy_run.h"
#include "tidyrun/core/undo.h"
#include "site_fixture.h"

#include "tidyrun/core/folder_walk.h"
#include "testing/small_disk.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace tidyrun {
namespace {

using test::exists;
using test::readFile;
using test::ScriptedOps;
using test::snapshot;
using test::Silent;
using test::TempFolder;

std::string reasonOf(int error) { return std::generic_category().message(error); }

// A small site with every case that matters:
// same-named files in several folders, referenced and unreferenced files, pages reached only by
// folder links and by the base URL, protected kinds, and a dump folder that already holds files.
struct FixtureSite {
    TempFolder tmp;
    std::string web, dump;

    explicit FixtureSite(const std::string &parent = test::fs::temp_directory_path().string())
        : tmp(parent)
    {
        web = tmp.path("web");
        dump = tmp.path("dump");
        tmp.write("web/index.html",
                  "<img src=\"early.gif\">\n<html>\n<header><img src=\"images/logo.gif\"></header>\n"
                  "<a href=\"about.html\">About</a> <a href='sub/'>Sub</a>\n"
                  "<img src='pics/My%20Photo.JPEG?x=1'>\n"
                  "<div style=\"background:url(bg.jpg)\">read index.htm</div>\n"
                  "<!-- <img src=\"commented.gif\"> -->\n</html>\n");
        tmp.write("web/about.html",
                  "<html><body>\n<img src=\"a/shared.gif\">\n"
                  "<a href=\"http://WWW.Example.com/docs/guide.htm#top\">guide</a>\n"
                  "<a href=\"http://other.example.org/x.html\">other</a>\n"
                  "<a href=\"missing.html\">gone</a><img src=\"gone.gif\">\n"
                  "<a href=\"My%20Page.HTML?x=1#top\">encoded</a>\n"
                  "<embed src=\"talk.ra.html\"></body></html>\n");
        tmp.write("web/orphan.html", "<html><img src=\"orphanonly.gif\"></html>");
        tmp.write("web/sub/index.html", "<html>sub</html>");
        tmp.write("web/docs/guide.htm", "<html>guide <embed src=\"movie2.avi\"></html>");
        tmp.write("web/photo.jpg.html", "<html>a page, not an image</html>");
        tmp.write("web/my page.html", "<html>linked %-encoded</html>");
        tmp.write("web/style.css", "body { background: url(\"cssonly.gif\") }");
        tmp.write("web/early.gif", "GIF-early");
        tmp.write("web/images/logo.gif", "GIF-logo");
        tmp.write("web/images/unused.gif", "GIF-unused");
        tmp.write("web/a/shared.gif", "GIF-shared-a");
        tmp.write("web/b/shared.gif", "GIF-shared-b");
        tmp.write("web/pics/My Photo.jpeg", "JPEG-photo");
        tmp.write("web/bg.jpg", "JPEG-bg");
        tmp.write("web/cssonly.gif", "GIF-css");
        tmp.write("web/orphanonly.gif", "GIF-orphan");
        tmp.write("web/commented.gif", "GIF-commented");
        tmp.write("web/backup.rar", "RAR");
        tmp.write("web/talk.ra", "RA");
        tmp.write("web/song.wav", "WAV");
        tmp.write("web/movie.avi", "AVI");
        tmp.write("web/_VTI_CNF/hidden.gif", "GIF-vti");
        tmp.write("dump/Images/unused.gif", "already dumped");
    }

    RunRequest request() const
    {
        RunRequest r;
        r.webRoot = web;
        r.imagesRoot = web;
        r.dumpRoot = dump;
        r.settings.types.ra = true;
        r.settings.types.avi = true;
        r.settings.dontDumpMedia = true;
        r.settings.baseUrl = "http://www.example.com/";
        return r;
    }
};

TEST(TidyRun, DumpsWhatNoPageUsesAndKeepsTheRest)
{
    FixtureSite site;
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);

    EXPECT_EQ(readFile(site.dump + "/Images/unused (2).gif"), "GIF-unused");
    EXPECT_EQ(readFile(site.dump + "/Images/unused.gif"), "already dumped");
    EXPECT_EQ(readFile(site.dump + "/Images/talk.ra"), "RA");
    EXPECT_EQ(readFile(site.dump + "/Images/commented.gif"), "GIF-commented");
    EXPECT_TRUE(exists(site.dump + "/HTMLs/orphan.html"));
    EXPECT_TRUE(exists(site.dump + "/HTMLs/photo.jpg.html"));
    for (const char *kept : {"index.html", "about.html", "sub/index.html", "docs/guide.htm", "my page.html",
                             "style.css", "early.gif", "images/logo.gif", "a/shared.gif",
                             "b/shared.gif", "pics/My Photo.jpeg", "bg.jpg", "cssonly.gif",
                             "orphanonly.gif", "backup.rar", "song.wav", "movie.avi",
                             "_VTI_CNF/hidden.gif"})
        EXPECT_TRUE(exists(site.web + "/" + kept)) << kept;

    EXPECT_EQ(out.counts.htmlFiles, 7);
    EXPECT_EQ(out.counts.imageFiles, 12);
    EXPECT_EQ(out.counts.dumpedImages, 3);
    EXPECT_EQ(out.counts.dumpedHtml, 2);
    EXPECT_EQ(out.counts.missingImages, 2); // gone.gif, movie2.avi
    EXPECT_EQ(out.counts.missingHtml, 2);   // missing.html, talk.ra.html
    EXPECT_EQ(out.moves.size(), 5u);
    EXPECT_EQ(out.externalLinks.size(), 1u);
    EXPECT_EQ(out.linkedPages,
              (std::vector<std::string>{site.web + "/index.html", site.web + "/docs/guide.htm",
                                        site.web + "/my page.html", site.web + "/about.html",
                                        site.web + "/sub/index.html"}));
    // The journal holds every move, each marked done.
    const std::vector<MoveRecord> journal = readJournal(journalPath(site.dump));
    ASSERT_EQ(journal.size(), out.moves.size());
    for (size_t i = 0; i < journal.size(); ++i) {
        EXPECT_EQ(journal[i].original, out.moves[i].original);
        EXPECT_EQ(journal[i].dumped, out.moves[i].dumped);
        EXPECT_TRUE(journal[i].done);
    }
}

// The window shows, for each page read, how many names it uses (each once, in any case, also
// when an earlier page used it) and the last of them; a missing name is listed once for the run.
TEST(TidyRun, EachPageCountsTheNamesItUsesOnce)
{
    struct Progress : RunObserver {
        std::vector<std::pair<QString, int64_t>> pages; // last name counted, count
        void pageProgress(int64_t, const QString &name, const QString &, int64_t count) override
        {
            pages.emplace_back(name, count);
        }
    };
    TempFolder t;
    t.write("web/one.html", "<img src=\"a.gif\"><img src=\"A.GIF\"><img src=\"b.gif\"><img src=\"a.gif\">");
    t.write("web/two.html", "<img src=\"a.gif\">");
    t.write("web/c.gif", "GIF-c");
    RunRequest request = test::oneRootRequest(t);
    request.scanOnly = true;
    ScriptedOps ops;
    Progress progress;
    const RunOutcome out = runTidy(request, progress, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_GE(progress.pages.size(), 2u); // the page reading, then the links
    EXPECT_EQ(progress.pages[0], std::make_pair(QString("b.gif"), int64_t(2)));
    EXPECT_EQ(progress.pages[1], std::make_pair(QString("a.gif"), int64_t(1)));
    EXPECT_EQ(out.counts.missingImages, 2);
}

TEST(TidyRun, UndoRestoresEveryFileByteForByteWithModeAndTime)
{
    FixtureSite site;
    ::chmod((site.web + "/images/unused.gif").c_str(), 0604);
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_NE(snapshot(site.web), before);
    const UndoReport undo = undoMoves(out.moves, ops);
    EXPECT_EQ(undo.restored, 5);
    EXPECT_TRUE(undo.leftAlone.empty());
    EXPECT_EQ(snapshot(site.web), before);
    EXPECT_EQ(readFile(site.dump + "/Images/unused.gif"), "already dumped");
}

TEST(TidyRun, UndoLeavesAFileThatCameBackAlone)
{
    FixtureSite site;
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    site.tmp.write("web/images/unused.gif", "a new file of the user");
    const UndoReport undo = undoMoves(out.moves, ops);
    EXPECT_EQ(undo.restored, 4);
    EXPECT_EQ(undo.leftAlone, std::vector<std::string>{site.web + "/images/unused.gif"});
    EXPECT_EQ(readFile(site.web + "/images/unused.gif"), "a new file of the user");
    EXPECT_EQ(readFile(site.dump + "/Images/unused (2).gif"), "GIF-unused");
}

// A file that cannot be moved back is named with its place in the dump and the system's reason,
// and stays in the journal for the next Undo. A dump copy deleted by hand is said to be gone,
// and its record leaves the journal: no later Undo names it again.
TEST(TidyRun, UndoNamesWhatItCouldNotMoveBackWithItsPlaceInTheDumpAndTheReason)
{
    const struct {
        const char *what;
        bool crossing; // the undo copies; else it renames
        int error;     // the move back of images/unused.gif fails with it; 0: its dump copy is deleted
    } cases[] = {
        {"rename back into a full file system", false, ENOSPC},
        {"copy back onto a stale file handle", true, ESTALE},
        {"rename back past the quota", false, EDQUOT},
        {"the dump copy deleted by hand", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSite site;
        const std::string original = site.web + "/images/unused.gif";
        const std::string dumped = site.dump + "/Images/unused (2).gif";
        ScriptedOps ops;
        Silent quiet;
        ASSERT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
        ASSERT_EQ(readFile(dumped), "GIF-unused");
        ops.forceCopy = c.crossing;
        if (c.error) {
            ops.onRename = [&](const std::string &, const std::string &to) { return to == original ? c.error : 0; };
            ops.onCopy = [&](const std::string &from, const std::string &) { return from == dumped ? c.error : 0; };
        } else {
            test::fs::remove(dumped);
        }
        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_EQ(undo.restored, 4);
        EXPECT_FALSE(exists(original));
        const std::vector<MoveRecord> journal = readJournal(journalPath(site.dump));
        if (c.error) {
            ASSERT_EQ(undo.failed.size(), 1u);
            EXPECT_EQ(undo.failed[0].original, original);
            EXPECT_EQ(undo.failed[0].dumped, dumped);
            EXPECT_EQ(undo.failed[0].error, c.error);
            EXPECT_TRUE(undo.gone.empty());
            EXPECT_EQ(readFile(dumped), "GIF-unused");
            ASSERT_EQ(journal.size(), 1u);
            EXPECT_EQ(journal[0].dumped, dumped);
            continue;
        }
        EXPECT_TRUE(undo.failed.empty());
        ASSERT_EQ(undo.gone.size(), 1u);
        EXPECT_EQ(undo.gone[0].original, original);
        EXPECT_EQ(undo.gone[0].dumped, dumped);
        EXPECT_TRUE(journal.empty());
        EXPECT_FALSE(exists(journalPath(site.dump)));
        const UndoReport again = undoJournal(site.dump, ops);
        EXPECT_TRUE(again.gone.empty());
        EXPECT_TRUE(again.failed.empty());
    }
}

// A dump folder that is away (renamed, or its file system not mounted) is no proof that its
// files are gone: their moves are listed as not moved back, with the reason, and stay in the
// journal; once the folder is back, the next Undo brings them home.
TEST(TidyRun, MovesStayInTheJournalWhileTheirDumpFolderIsAway)
{
    FixtureSite site;
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    size_t images = 0;
    for (const MoveRecord &move : out.moves)
        images += move.dumped.rfind(site.dump + "/Images/", 0) == 0;
    ASSERT_GT(images, 0u);
    ASSERT_LT(images, out.moves.size());
    test::fs::rename(site.dump + "/Images", site.dump + "/Images.away");
    const UndoReport undo = undoJournal(site.dump, ops);
    EXPECT_TRUE(undo.gone.empty());
    EXPECT_EQ(undo.restored, int64_t(out.moves.size() - images));
    ASSERT_EQ(undo.failed.size(), images);
    for (const NotMovedBack &file : undo.failed)
        EXPECT_EQ(file.error, ENOENT) << file.dumped;
    EXPECT_EQ(readJournal(journalPath(site.dump)).size(), images);

    test::fs::rename(site.dump + "/Images.away", site.dump + "/Images");
    const UndoReport again = undoJournal(site.dump, ops);
    EXPECT_EQ(again.restored, int64_t(images));
    EXPECT_TRUE(again.failed.empty());
    EXPECT_EQ(snapshot(site.web), before);
}

// The site's file system full during an Undo across file systems: every file stays in the dump,
// named with its place there and "No space left on device", and goes back once there is room.
TEST(TidyRun, UndoOntoAFullFileSystemNamesTheReasonAndTriesAgainLater)
{
    wst::SmallDisk disk;
    SKIP_WITHOUT_SMALL_DISK(disk);
    TempFolder dumpFolder;
    TempFolder site(disk.path().string());
    site.write("web/index.html", "<html>no pictures</html>");
    site.write("web/u1.gif", std::string(8192, 'a'));
    site.write("web/u2.gif", std::string(8192, 'b'));
    dumpFolder.write("dump/Images/u1.gif", "an earlier run's");
    RunRequest r;
    r.webRoot = r.imagesRoot = site.path("web");
    r.dumpRoot = dumpFolder.path("dump");
    r.settings.baseUrl = "http://www.example.com/";
    const auto before = snapshot(site.path("web"));
    ScriptedOps ops;
    Silent quiet;
    ASSERT_EQ(runTidy(r, quiet, ops).end, RunOutcome::End::Done);
    ASSERT_TRUE(exists(r.dumpRoot + "/Images/u1 (2).gif"));
    disk.fill();
    const UndoReport full = undoJournal(r.dumpRoot, ops);
    EXPECT_EQ(full.restored, 0);
    ASSERT_EQ(full.failed.size(), 2u);
    EXPECT_EQ(full.failed[0].original, site.path("web/u2.gif")); // the last move first
    EXPECT_EQ(full.failed[1].original, site.path("web/u1.gif"));
    EXPECT_EQ(full.failed[1].dumped, r.dumpRoot + "/Images/u1 (2).gif");
    for (const NotMovedBack &file : full.failed) {
        EXPECT_EQ(file.error, ENOSPC) << file.original;
        EXPECT_TRUE(exists(file.dumped)) << file.dumped;
    }
    EXPECT_EQ(readJournal(journalPath(r.dumpRoot)).size(), 2u);
    disk.free();
    const UndoReport room = undoJournal(r.dumpRoot, ops);
    EXPECT_EQ(room.restored, 2);
    EXPECT_TRUE(room.failed.empty());
    EXPECT_EQ(snapshot(site.path("web")), before);
}

TEST(TidyRun, MovesAcrossFileSystemsAndBack)
{
    struct stat shm {}, disk {};
    const std::string diskTemp = test::fs::temp_directory_path().string();
    if (::stat("/dev/shm", &shm) != 0 || ::stat(diskTemp.c_str(), &disk) != 0 || shm.st_dev == disk.st_dev)
        GTEST_SKIP() << "/dev/shm and " << diskTemp << " are one file system here";
    FixtureSite site("/dev/shm");
    TempFolder diskDump(diskTemp);
    RunRequest request = site.request();
    request.dumpRoot = diskDump.path("dump");
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    std::vector<std::string> copiedTo;
    ops.onCopy = [&](const std::string &, const std::string &to) {
        copiedTo.push_back(to);
        return 0;
    };
    Silent quiet;
    const RunOutcome out = runTidy(request, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_EQ(ops.copies, 5);
    EXPECT_EQ(ops.renames, 5); // each copy takes its name when complete
    for (size_t i = 0; i < copiedTo.size(); ++i)
        EXPECT_NE(copiedTo[i], out.moves[i].dumped) << "a copy was written under its final name";
    EXPECT_EQ(snapshot(request.dumpRoot).count("Images/unused.gif"), 1u);
    EXPECT_EQ(snapshot(request.dumpRoot).size(), 8u) << "a temporary copy was left"; // 5 moves, log, journal, lock
    EXPECT_EQ(readFile(request.dumpRoot + "/Images/unused.gif"), "GIF-unused");
    EXPECT_FALSE(exists(site.web + "/images/unused.gif"));
    undoMoves(out.moves, ops);
    EXPECT_EQ(snapshot(site.web), before);
}

// Under a file-size limit (the process catches SIGXFSZ, as the program does), a copy across file
// systems past the limit fails with EFBIG: the file stays where it was, listed with the reason,
// no part of it is left in the dump, and the other files still move.
TEST(TidyRun, ACopyPastTheFileSizeLimitLeavesItsFileInPlaceAndNothingInTheDump)
{
    struct stat shm {}, disk {};
    const std::string diskTemp = test::fs::temp_directory_path().string();
    if (::stat("/dev/shm", &shm) != 0 || ::stat(diskTemp.c_str(), &disk) != 0 || shm.st_dev == disk.st_dev)
        GTEST_SKIP() << "/dev/shm and " << diskTemp << " are one file system here";
    FixtureSite site("/dev/shm");
    const std::string big(200 * 1024, 'B');
    const std::string bigPath = site.tmp.write("web/images/big.gif", big);
    TempFolder diskDump(diskTemp);
    RunRequest request = site.request();
    request.dumpRoot = diskDump.path("dump");
    ScriptedOps ops;
    Silent quiet;
    RunOutcome out;
    {
        test::FileSizeLimit limit(100 * 1024);
        out = runTidy(request, quiet, ops);
    }
    EXPECT_EQ(out.end, RunOutcome::End::Done);
    ASSERT_EQ(out.notMoved.size(), 1u);
    EXPECT_EQ(out.notMoved[0].first, bigPath);
    EXPECT_NE(out.notMoved[0].second.find("File too large"), std::string::npos) << out.notMoved[0].second;
    EXPECT_EQ(readFile(bigPath), big);
    const auto dumped = snapshot(request.dumpRoot);
    EXPECT_EQ(dumped.count("Images/unused.gif"), 1u);
    for (const auto &entry : dumped)
        EXPECT_EQ(entry.first.find("big"), std::string::npos) << "left in the dump: " << entry.first;
    EXPECT_EQ(dumped.size(), 8u) << "a temporary copy was left"; // 5 moves, log, journal, lock
}

// A move that fails either stops the run with its reason, or leaves its file in place and is
// listed as not moved, in the log and in a closing box; a rename that cannot cross two mounts
// of one file system (EXDEV) is made as a copy, as across file systems.
TEST(TidyRun, AFailedMoveStopsTheRunOrIsListedAndLosesNothing)
{
    const RunOutcome::End done = RunOutcome::End::Done, stopped = RunOutcome::End::Stopped;
    const struct {
        const char *what;
        bool crossing;      // every move is a copy; else a rename
        int failing;        // the move that fails (1st, 2nd; 0: every move)
        int copyError, removeError, renameError;
        bool removeDumpFolder; // the folder vanishes before the failing move
        const char *box;       // the first box, or none
        RunOutcome::End end;
        int64_t dumpedImages;
        size_t notMoved;
        const char *reason; // of the files not moved
    } cases[] = {
        {"copy fails", true, 2, EIO, 0, 0, false, "Bad file name,number, not found, already exist, already open!",
         stopped, 1, 0, ""},
        {"delete fails", true, 2, 0, EACCES, 0, false, "Permision denied!", stopped, 1, 0, ""},
        {"dump folder gone", true, 1, 0, 0, 0, true, "Path not found!", stopped, 0, 0, ""},
        {"no medium", true, 2, ENOMEDIUM, 0, 0, false, "Disk not ready!", stopped, 1, 0, ""},
        {"copy to a full disk", true, 2, ENOSPC, 0, 0, false, "Disk full!", stopped, 1, 0, ""},
        {"copy past the quota", true, 2, EDQUOT, 0, 0, false, "Disk full!", stopped, 1, 0, ""},
        {"rename past the quota", false, 2, 0, 0, EDQUOT, false, "Disk full!", stopped, 1, 0, ""},
        {"copy fails for another reason", true, 2, EOPNOTSUPP, 0, 0, false, nullptr, done, 2, 1,
         "Operation not supported"},
        {"rename across two mounts of one file system", false, 0, 0, 0, EXDEV, false, nullptr, done, 3, 0, ""},
        {"rename refused", false, 2, 0, 0, EACCES, false, "Permision denied!", stopped, 1, 0, ""},
        {"rename fails for another reason", false, 2, 0, 0, EOPNOTSUPP, false, nullptr, done, 2, 1,
         "Operation not supported"},
        {"every rename fails for another reason", false, 0, 0, 0, EOPNOTSUPP, false, nullptr, done, 0, 5,
         "Operation not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSite site;
        ScriptedOps ops;
        ops.forceCopy = c.crossing;
        const auto inSite = [&](const std::string &path) { return path.rfind(site.web + "/", 0) == 0; };
        int moves = 0; // of files out of the site: copies, or renames
        const auto failsNow = [&] { return c.failing == 0 || moves == c.failing; };
        ops.onCopy = [&](const std::string &from, const std::string &) {
            if (!inSite(from) || ++moves != c.failing)
                return 0;
            if (c.removeDumpFolder)
                test::fs::remove_all(site.dump + "/Images");
            return c.copyError;
        };
        ops.onRemove = [&](const std::string &path) { return inSite(path) && failsNow() ? c.removeError : 0; };
        // A rename between the site and the dump, either way (the undo's too).
        ops.onRename = [&](const std::string &from, const std::string &to) {
            if (inSite(from) == inSite(to))
                return 0;
            ++moves;
            return failsNow() ? c.renameError : 0;
        };
        const auto before = snapshot(site.web);
        Silent quiet;
        const RunOutcome out = runTidy(site.request(), quiet, ops);
        ASSERT_EQ(out.end, c.end);
        EXPECT_EQ(out.counts.dumpedImages, c.dumpedImages);
        ASSERT_EQ(out.boxes.empty(), !c.box && !c.notMoved);
        const std::string log = readFile(logPath(site.dump));
        if (c.box) {
            // The box's words, then the file and the step that failed, which the log ends with.
            const QStringList lines = out.boxes.front().text.split('\n');
            ASSERT_EQ(lines.size(), 2) << out.boxes.front().text.toStdString();
            EXPECT_EQ(lines[0].toStdString(), c.box);
            const std::string step = c.renameError ? "the rename to " : c.removeError ? "the delete of " : "the copy to ";
            const int error = c.renameError | c.removeError | c.copyError;
            EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(site.web + "/"))) << lines[1].toStdString();
            EXPECT_TRUE(lines[1].contains(QString::fromStdString(" - " + step))) << lines[1].toStdString();
            EXPECT_TRUE(lines[1].endsWith(QString::fromStdString(" failed: " + reasonOf(error ? error : ENOENT))))
                << lines[1].toStdString();
            const size_t at = log.find(lines[1].toStdString());
            ASSERT_NE(at, std::string::npos) << log;
            EXPECT_NE(log.rfind("Stopped: " + out.boxes.front().caption.toStdString() + " - " + c.box, at),
                      std::string::npos) << log;
            EXPECT_GT(at, log.find("Dumped   Images")) << log;
        }
        // The files not moved, with the reason, in the log and in the closing box.
        ASSERT_EQ(out.notMoved.size(), c.notMoved);
        if (c.notMoved) {
            const Box &box = out.boxes.back();
            EXPECT_EQ(box.caption, "Not moved");
            for (const auto &[path, reason] : out.notMoved) {
                EXPECT_EQ(reason, c.reason);
                EXPECT_TRUE(exists(path)) << path;
                EXPECT_TRUE(box.text.contains(QString::fromStdString(path + ": " + reason))) << box.text.toStdString();
                EXPECT_NE(log.find(path), std::string::npos);
            }
            EXPECT_NE(log.find("NOT moved: " + std::string(c.reason)), std::string::npos) << log;
        }
        // "You can Undo now" only where something moved.
        if (c.end == done) {
            EXPECT_EQ(log.find("You can Undo now") != std::string::npos, !out.moves.empty()) << log;
        }
        // The log lists exactly the completed moves.
        for (const MoveRecord &m : out.moves)
            EXPECT_NE(log.find(m.original), std::string::npos);
        if (c.end == stopped) {
            EXPECT_EQ(log.find(" 2 "), log.find(" 2  ")) << "a second dump line was written";
        }
        // Every file is either in place or in the dump, never gone.
        const UndoReport undo = undoMoves(out.moves, ops);
        EXPECT_EQ(undo.restored, int64_t(out.moves.size()));
        EXPECT_EQ(snapshot(site.web), before);
    }
}

// A Dump Root on a bind mount of the site's file system: both report one device, but a rename
// cannot cross from one mount to the other; the files are copied, and undone the same way.
TEST(TidyRun, ADumpRootOnABindMountOfTheSameFileSystem)
{
    FixtureSite site;
    test::fs::create_directories(site.tmp.path("real"));
    test::fs::create_directories(site.tmp.path("bind"));
    const auto mount = test::TestMount::bind(site.tmp.path("real"), site.tmp.path("bind"));
    if (!mount->mounted())
        GTEST_SKIP() << "this process may not mount";
    RunRequest request = site.request();
    request.dumpRoot = site.tmp.path("bind/dump");
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(request, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    EXPECT_TRUE(out.boxes.empty());
    EXPECT_EQ(out.moves.size(), 5u);
    EXPECT_EQ(ops.copies, 5);
    EXPECT_EQ(readFile(site.tmp.path("real/dump/Images/unused.gif")), "GIF-unused");
    const UndoReport undo = undoJournal(request.dumpRoot, ops);
    EXPECT_EQ(undo.restored, 5);
    EXPECT_EQ(snapshot(site.web), before);
}

// A folder is known by its device and inode: a bind mount that shows the Web Root under another
// path does not let a Dump Root inside it pass, nor one that holds it; and a walk never enters
// the dump where a bind mount shows it inside the site.
TEST(TidyRun, AFolderSeenThroughABindMountIsKnownForWhatItIs)
{
    TempFolder t;
    t.write("site/www/index.html", "<html><img src=\"a.gif\"></html>");
    t.write("site/www/a.gif", "GIF-a");
    t.write("site/www/unused.gif", "GIF-unused");
    t.write("site/www/Dumped/Images/old.gif", "an earlier run's");
    t.write("site/www/Dumped/HTMLs/gone.html", "an earlier run's");
    t.write("site/www/inner/page.html", "<html><img src=\"../a.gif\"></html>");
    t.write("dumps/sub/index.html", "<html>a site kept in a dump's folder</html>");
    for (const char *folder : {"alias", "outer", "mnt/inner", "mnt/sub"})
        test::fs::create_directories(t.path(folder));
    const auto www = test::TestMount::bind(t.path("site/www"), t.path("alias"));
    if (!www->mounted())
        GTEST_SKIP() << "this process may not mount";
    const auto site = test::TestMount::bind(t.path("site"), t.path("outer"));
    ASSERT_TRUE(site->mounted());
    // A subfolder of the site, and one of a dump, each seen again elsewhere: ".." from the
    // mount's top leads to "mnt", never into the site or the dump.
    const auto inner = test::TestMount::bind(t.path("site/www/inner"), t.path("mnt/inner"));
    ASSERT_TRUE(inner->mounted());
    const auto sub = test::TestMount::bind(t.path("dumps/sub"), t.path("mnt/sub"));
    ASSERT_TRUE(sub->mounted());
    const struct {
        const char *what;
        std::string web, dump, text;
    } cases[] = {
        {"a dump inside the web root, through the mount", t.path("site/www"), t.path("alias/Dumped"),
         "Select Other Dump Folder "},
        {"a new dump inside the web root, through the mount", t.path("site/www"), t.path("alias/New/Dumped"),
         "Select Other Dump Folder "},
        {"the web root through the mount, the dump inside it", t.path("alias"), t.path("site/www/Dumped"),
         "Select Other Dump Folder "},
        {"a dump that holds the web root, through the mount", t.path("site/www"), t.path("outer"),
         "The Dump Root " + t.path("outer") + " holds the Web Root " + t.path("site/www")
             + ". Select Other Dump Folder "},
        {"a dump at a bind mount of a web root's subfolder", t.path("site/www"), t.path("mnt/inner"),
         "Select Other Dump Folder "},
        {"a new dump inside a bind mount of a web root's subfolder", t.path("site/www"), t.path("mnt/inner/Dumped"),
         "Select Other Dump Folder "},
        {"a web root at a bind mount of a dump's subfolder", t.path("mnt/sub"), t.path("dumps"),
         "The Dump Root " + t.path("dumps") + " holds the Web Root " + t.path("mnt/sub")
             + ". Select Other Dump Folder "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunRequest r;
        r.webRoot = r.imagesRoot = c.web;
        r.dumpRoot = c.dump;
        r.settings.baseUrl = "http://www.example.com/";
        const auto box = checkRequest(r);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text.toStdString(), c.text);
        const auto before = snapshot(t.path("site"));
        ScriptedOps ops;
        Silent quiet;
        EXPECT_EQ(runTidy(r, quiet, ops).end, RunOutcome::End::Refused);
        EXPECT_EQ(snapshot(t.path("site")), before);
    }

    // The dump shown inside the site by a bind mount: the walk passes it over.
    TempFolder u;
    u.write("web/index.html", "<html>no pictures</html>");
    u.write("web/unused.gif", "GIF-unused");
    u.write("dump/Images/old.gif", "an earlier run's");
    test::fs::create_directories(u.path("web/mirror"));
    const auto mirror = test::TestMount::bind(u.path("dump"), u.path("web/mirror"));
    ASSERT_TRUE(mirror->mounted());
    const RunRequest r = test::oneRootRequest(u);
    ASSERT_FALSE(checkRequest(r).has_value());
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    EXPECT_EQ(out.counts.imageFiles, 1);
    ASSERT_EQ(out.moves.size(), 1u);
    EXPECT_EQ(out.moves[0].original, u.path("web/unused.gif"));
    EXPECT_EQ(readFile(u.path("dump/Images/old.gif")), "an earlier run's");
    EXPECT_FALSE(exists(u.path("dump/Images/old (2).gif")));
}

using test::Killed;

TEST(TidyRun, AKilledRunIsUndoneFromItsJournalEvenAfterALaterStart)
{
    const struct {
        const char *what;
        bool crossing;
    } cases[] = {{"renames", false}, {"copies", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSite site;
        // Names that break a line format, one of them unused.
        site.tmp.write("web/odd\tname\nwith\xff.gif", "GIF-odd");
        site.tmp.write("web/uses odd.html", "<html></html>");
        const auto before = snapshot(site.web);
        {
            ScriptedOps ops;
            ops.forceCopy = c.crossing;
            int moves = 0;
            // The third move is killed half way: after a partial copy, or before the rename.
            ops.onCopy = [&](const std::string &, const std::string &to) {
                if (++moves == 3) {
                    std::ofstream(to, std::ios::binary) << "GI";
                    throw Killed{};
                }
                return 0;
            };
            ops.onRename = [&](const std::string &from, const std::string &) {
                if (!c.crossing && ++moves == 3)
                    throw Killed{};
                (void)from;
                return 0;
            };
            Silent quiet;
            EXPECT_THROW(runTidy(site.request(), quiet, ops), Killed);
        }
        // No partial file under a real name in the dump.
        for (const auto &[name, state] : snapshot(site.dump)) {
            if (name.find(".part") == std::string::npos && name != "Log/Tidyrun.log"
                && name != "Log/Tidyrun.journal" && name != "Images/unused.gif") {
                EXPECT_NE(state.bytes, "GI") << name;
            }
        }
        const std::vector<MoveRecord> journal = readJournal(journalPath(site.dump));
        ASSERT_EQ(journal.size(), 3u);
        EXPECT_TRUE(journal[1].done);
        EXPECT_FALSE(journal[2].done);

        // A later Start appends to the journal; then one Undo puts everything back.
        ScriptedOps ops;
        Silent quiet;
        const RunOutcome again = runTidy(site.request(), quiet, ops);
        ASSERT_EQ(again.end, RunOutcome::End::Done);
        EXPECT_EQ(readJournal(journalPath(site.dump)).size(), 3 + again.moves.size());
        const UndoReport undo = undoJournal(site.dump, ops);
        EXPECT_TRUE(undo.failed.empty());
        EXPECT_TRUE(undo.leftAlone.empty());
        EXPECT_EQ(snapshot(site.web), before);
        EXPECT_FALSE(exists(journalPath(site.dump))) << "an undone journal is gone";
    }
}

// Undo works from the journal alone: one it cannot read is kept as it is and nothing moves, so
// a later Undo still has every move.
TEST(TidyRun, UndoLeavesAJournalItCannotReadAsItIs)
{
    FixtureSite site;
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    ASSERT_EQ(runTidy(site.request(), quiet, ops).end, RunOutcome::End::Done);
    const std::string journal = readFile(journalPath(site.dump));
    const auto dumped = snapshot(site.dump);

    ops.onRead = [&](const std::string &path) { return path == journalPath(site.dump) ? EIO : 0; };
    const UndoReport unread = undoJournal(site.dump, ops);
    EXPECT_EQ(unread.journalReadError, EIO);
    EXPECT_EQ(unread.restored, 0);
    EXPECT_EQ(readFile(journalPath(site.dump)), journal);
    EXPECT_EQ(snapshot(site.dump), dumped);

    ops.onRead = nullptr;
    EXPECT_EQ(undoJournal(site.dump, ops).journalReadError, 0);
    EXPECT_EQ(snapshot(site.web), before);
}

TEST(TidyRun, AWriteFailureOfTheJournalOrTheLogStopsTheRun)
{
    const struct {
        const char *what;
        bool journal; // the journal fails, else the log
    } cases[] = {{"journal", true}, {"log", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureSite site;
        test::fs::create_directories(site.dump + "/Log");
        const std::string failing = c.journal ? journalPath(site.dump) : logPath(site.dump);
        std::unique_ptr<test::FileSizeLimit> limit;
        if (c.journal) {
            // A journal as large as files may grow: its next record fails (EFBIG).
            std::string records;
            while (records.size() < 65536)
                records += "fail\n"; // marks no move: nothing to undo
            std::ofstream(failing, std::ios::binary) << records;
            limit = std::make_unique<test::FileSizeLimit>(records.size());
        } else {
            test::fs::create_symlink("/dev/full", failing); // every write fails: no space
        }
        const auto before = snapshot(site.web);
        ScriptedOps ops;
        ops.onRemove = [&](const std::string &path) { return path == failing ? EPERM : 0; };
        Silent quiet;
        const RunOutcome out = runTidy(site.request(), quiet, ops);
        limit.reset();
        EXPECT_NE(out.end, RunOutcome::End::Done);
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_NE(out.boxes[0].text.indexOf(QString::fromStdString(failing)), -1) << out.boxes[0].text.toStdString();
        EXPECT_TRUE(out.boxes[0].text.endsWith("Nothing was moved.")) << out.boxes[0].text.toStdString();
        EXPECT_TRUE(out.moves.empty());
        EXPECT_EQ(snapshot(site.web), before);
    }
}

TEST(TidyRun, AnUnreadablePageOrStylesheetStopsTheRunBeforeAnythingMoves)
{
    for (const char *unreadable : {"about.html", "style.css"}) {
        SCOPED_TRACE(unreadable);
        FixtureSite site;
        const std::string path = site.web + "/" + unreadable;
        const auto before = snapshot(site.web);
        ScriptedOps ops;
        ops.onRead = [&](const std::string &p) { return p == path ? EACCES : 0; };
        Silent quiet;
        const RunOutcome out = runTidy(site.request(), quiet, ops);
        EXPECT_EQ(out.end, RunOutcome::End::Refused);
        EXPECT_FALSE(out.dumpStarted);
        ASSERT_EQ(out.boxes.size(), 1u);
        const std::string text = out.boxes[0].text.toStdString();
        EXPECT_NE(text.find(path + ": Permission denied"), std::string::npos) << text;
        EXPECT_EQ(snapshot(site.web), before);
        const std::string log = readFile(logPath(site.dump));
        EXPECT_NE(log.find(path), std::string::npos);
        EXPECT_NE(log.find("Permission denied"), std::string::npos);
    }
}

TEST(TidyRun, RefusesBadRootsBeforeAnythingHappens)
{
    FixtureSite site;
    // "sym/.." is the Web Root, as the system resolves it, not the folder that holds the link.
    test::fs::create_directory_symlink(site.web + "/sub", site.tmp.path("sym"));
    const auto set = [&](auto change) {
        RunRequest r = site.request();
        change(r);
        return r;
    };
    const struct {
        const char *what;
        RunRequest request;
        std::string text; // empty: accepted
    } cases[] = {
        {"fine", site.request(), ""},
        {"blank web root", set([](RunRequest &r) { r.webRoot = " "; }),
         "Please, make sure the ROOT HTM(L) folder is given!"},
        {"blank dump root", set([](RunRequest &r) { r.dumpRoot = " "; }), "Select Other Dump Folder "},
        {"dump inside the web root", set([&](RunRequest &r) {
             r.imagesRoot = site.tmp.path("images");
             r.dumpRoot = site.web + "/Dumped";
         }),
         "Select Other Dump Folder "},
        {"dump is the images root", set([&](RunRequest &r) { r.imagesRoot = site.dump; }),
         "Select Other Dump Folder "},
        {"dump inside by another path", set([&](RunRequest &r) { r.dumpRoot = site.web + "/sub/../a/Dumped/"; }),
         "Select Other Dump Folder "},
        {"dump inside through a link and \"..\"", set([&](RunRequest &r) { r.dumpRoot = site.tmp.path("sym/../Dumped"); }),
         "Select Other Dump Folder "},
        {"dump beside through a missing folder", set([&](RunRequest &r) { r.dumpRoot = site.tmp.path("new/../Dumped"); }),
         ""},
        // The walks never enter the dump, so one above a root would hide that root's folders.
        {"dump holds the web root", set([&](RunRequest &r) {
             r.imagesRoot = site.tmp.path("images");
             r.dumpRoot = site.tmp.path();
         }),
         "The Dump Root " + site.tmp.path() + " holds the Web Root " + site.web + ". Select Other Dump Folder "},
        {"dump holds the images root", set([&](RunRequest &r) {
             r.imagesRoot = site.tmp.path("images/gifs");
             r.dumpRoot = site.tmp.path("images/");
         }),
         "The Dump Root " + site.tmp.path("images") + " holds the Images Root " + site.tmp.path("images/gifs")
             + ". Select Other Dump Folder "},
        {"dump holds the web root by another path", set([&](RunRequest &r) { r.dumpRoot = site.web + "/sub/../.."; }),
         "The Dump Root " + site.web + "/sub/../.. holds the Web Root " + site.web + ". Select Other Dump Folder "},
        {"no base URL", set([](RunRequest &r) { r.settings.baseUrl.clear(); }),
         "Please, fill base URL in Options->Preferences and click Save Options!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto box = checkRequest(c.request);
        if (c.text.empty()) {
            EXPECT_FALSE(box.has_value());
            continue;
        }
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text.toStdString(), c.text);
        const auto before = snapshot(site.tmp.path());
        ScriptedOps ops;
        Silent quiet;
        EXPECT_EQ(runTidy(c.request, quiet, ops).end, RunOutcome::End::Refused);
        EXPECT_EQ(snapshot(site.tmp.path()), before);
    }
}

// The layout of a Web Root inside the Dump Root's folder: such a Dump Root is refused before
// anything happens; beside the Web Root, the same site keeps what only its sub-folders use.
TEST(TidyRun, ADumpRootAboveTheWebRootIsRefusedAndOneBesideItScansTheSubFolders)
{
    TempFolder t;
    t.write("site/www/index.html", "<html><a href=\"sub/a.html\">a</a></html>");
    t.write("site/www/sub/a.html", "<html><img src=\"only-a.gif\"></html>");
    t.write("site/www/sub/only-a.gif", "GIF-a");
    t.write("site/www/unused.gif", "GIF-unused");
    RunRequest r;
    r.webRoot = r.imagesRoot = t.path("site/www");
    r.settings.baseUrl = "http://www.example.com/";
    ScriptedOps ops;
    Silent quiet;

    r.dumpRoot = t.path("site");
    const auto before = snapshot(t.path());
    const RunOutcome refused = runTidy(r, quiet, ops);
    EXPECT_EQ(refused.end, RunOutcome::End::Refused);
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_NE(refused.boxes[0].text.indexOf("holds the Web Root"), -1) << refused.boxes[0].text.toStdString();
    EXPECT_EQ(snapshot(t.path()), before);

    r.dumpRoot = t.path("site/Dumped");
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    EXPECT_EQ(out.counts.htmlFiles, 2);
    EXPECT_EQ(out.counts.missingImages, 0);
    EXPECT_TRUE(exists(t.path("site/www/sub/a.html")));
    EXPECT_TRUE(exists(t.path("site/www/sub/only-a.gif")));
    ASSERT_EQ(out.moves.size(), 1u);
    EXPECT_EQ(out.moves[0].original, t.path("site/www/unused.gif"));
}

// A folder that cannot be listed, or holds an entry that cannot be looked at, stops the run
// before anything moves and is named with the reason, in the box and in the log, as an
// unreadable page is (the entry may be a page or a folder of pages). Only an entry gone since
// the listing is passed over. The failures are injected at the listing and the look-up, so that
// they happen also where permissions stop nothing (as root).
TEST(TidyRun, AFolderThatCannotBeListedStopsTheRunBeforeAnythingMoves)
{
    const struct {
        const char *folder;
        const char *entry; // the look-up of this entry fails; none: the listing fails
        int error;
        const char *reason;
    } cases[] = {
        {"sub/", nullptr, EACCES, "Permission denied"}, // holds a page
        {"a/", nullptr, EIO, "Input/output error"},     // holds an image
        {"", nullptr, EACCES, "Permission denied"},     // the root itself
        {"", "about.html", EACCES, "Permission denied"}, // a page that keeps a/shared.gif
        {"sub/", "index.html", EIO, "Input/output error"},
        {"", "about.html", ENOENT, nullptr}, // gone since the listing: the run goes on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.entry ? c.entry : "") + ": " + std::to_string(c.error));
        FixtureSite site;
        const std::string folder = site.web + "/" + c.folder;
        RunRequest r = site.request();
        if (c.entry)
            r.walkFaults.lookUp = [&](const std::string &e) { return e == folder + c.entry ? c.error : 0; };
        else
            r.walkFaults.listing = [&](const std::string &f) { return f == folder ? c.error : 0; };
        const auto before = snapshot(site.web);
        ScriptedOps ops;
        Silent quiet;
        const RunOutcome out = runTidy(r, quiet, ops);
        if (!c.reason) {
            EXPECT_EQ(out.end, RunOutcome::End::Done);
            continue;
        }
        EXPECT_EQ(out.end, RunOutcome::End::Refused);
        EXPECT_FALSE(out.dumpStarted);
        EXPECT_TRUE(out.moves.empty());
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(out.boxes[0].caption.toStdString(), "Can NOT read a folder");
        EXPECT_EQ(out.boxes[0].text.toStdString(),
                  "Nothing was moved, because Tidyrun can NOT read:\n" + folder + ": " + c.reason);
        EXPECT_EQ(snapshot(site.web), before);
        const std::string log = readFile(logPath(site.dump));
        EXPECT_NE(log.find("------Folder------------ Can NOT read"), std::string::npos);
        EXPECT_NE(log.find(folder), std::string::npos);
        EXPECT_NE(log.find(c.reason), std::string::npos);
    }
}

// A lost+found folder at the top of a file system (the Web Root, or a folder of the site, is a
// mount point) belongs to the file system: it is passed over, and the log says so, even where it
// cannot be read. Anywhere else it is an ordinary folder, which the run must read.
TEST(TidyRun, LostAndFoundAtTheTopOfAFileSystemIsPassedOver)
{
    EXPECT_TRUE(isFileSystemTop("/"));
    const struct {
        const char *what;
        const char *mountAt; // a tmpfs at this folder of the Web Root ("" the root); none: no mount
        const char *inWeb;   // where lost+found is, under the Web Root
        bool passedOver;
    } cases[] = {
        {"at the top of a file system", "", "lost+found", true},
        {"in a folder of a file system's top", "", "sub/lost+found", false},
        {"at the top of an ordinary folder", nullptr, "lost+found", false},
        {"at the top of a file system mounted inside the site", "media", "media/lost+found", true},
        {"in a folder of a file system mounted inside the site", "media", "media/sub/lost+found", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        const std::string web = t.path("web");
        test::fs::create_directories(web);
        std::unique_ptr<test::TestMount> mount;
        if (c.mountAt) {
            const std::string at = *c.mountAt ? web + "/" + c.mountAt : web;
            test::fs::create_directories(at);
            mount = test::TestMount::tmpfs(at, "1m");
            if (!mount->mounted()) {
                std::cout << "[ SKIPPED  ] " << c.what << ": this process may not mount\n";
                continue;
            }
        }
        EXPECT_EQ(isFileSystemTop(web), c.mountAt && !*c.mountAt);
        EXPECT_FALSE(isFileSystemTop(t.path()));
        t.write("web/index.html", "<html><img src=\"a.gif\"></html>");
        t.write("web/a.gif", "GIF-a");
        t.write("web/unused.gif", "GIF-unused");
        const std::string lost = web + "/" + c.inWeb;
        // What the file system found, an image no page names: in the site it would be dumped.
        t.write(std::string("web/") + c.inWeb + "/#1234.gif", "a file the file system found");
        ::chmod(lost.c_str(), 0700);
        RunRequest r = test::oneRootRequest(t);
        // Root's own folder, which other users cannot list (as root the listing is made to fail).
        r.walkFaults.listing = [&](const std::string &f) { return f == lost + "/" ? EACCES : 0; };
        ScriptedOps ops;
        Silent quiet;
        const RunOutcome out = runTidy(r, quiet, ops);
        const std::string log = readFile(logPath(r.dumpRoot));
        const std::string passed = "Passed over " + lost + "/: the file system's own folder, not the site's.";
        EXPECT_EQ(log.find(passed) != std::string::npos, c.passedOver) << log;
        if (!c.passedOver) {
            EXPECT_EQ(out.end, RunOutcome::End::Refused);
            ASSERT_EQ(out.boxes.size(), 1u);
            EXPECT_TRUE(out.boxes[0].text.contains(QString::fromStdString(lost + "/: Permission denied")));
            continue;
        }
        ASSERT_EQ(out.end, RunOutcome::End::Done);
        EXPECT_EQ(out.counts.imageFiles, 2);
        ASSERT_EQ(out.moves.size(), 1u);
        EXPECT_EQ(out.moves[0].original, web + "/unused.gif");
        EXPECT_EQ(readFile(lost + "/#1234.gif"), "a file the file system found");
        undoJournal(r.dumpRoot, ops);
    }
}

// The folders of the Dump Root are made first; the first that cannot be made stops the run with
// its reason, before anything moves.
TEST(TidyRun, AFolderOfTheDumpRootThatCannotBeMadeStopsTheRunWithItsReason)
{
    for (const char *under : {"", "/Log"}) {
        SCOPED_TRACE(under);
        FixtureSite site;
        test::fs::remove_all(site.dump);
        const std::string failing = site.dump + under;
        ScriptedOps ops;
        ops.onMakeFolders = [&](const std::string &path) { return path == failing ? EACCES : 0; };
        const auto before = snapshot(site.web);
        Silent quiet;
        const RunOutcome out = runTidy(site.request(), quiet, ops);
        EXPECT_EQ(out.end, RunOutcome::End::Refused);
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(out.boxes[0].text.toStdString(),
                  "Can NOT make the folder " + failing + ": Permission denied. Nothing was moved.");
        EXPECT_EQ(snapshot(site.web), before);
    }
}

TEST(TidyRun, NothingMovesWhenTheLogCannotBeOpened)
{
    FixtureSite site;
    test::fs::create_directories(logPath(site.dump)); // a folder where the log should go
    const auto before = snapshot(site.web);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(site.request(), quiet, ops);
    EXPECT_EQ(out.end, RunOutcome::End::Refused);
    EXPECT_FALSE(out.dumpStarted);
    EXPECT_EQ(snapshot(site.web), before);
}

TEST(TidyRun, AnEmptyRootIsNothingToDo)
{
    TempFolder t;
    t.write("web/readme.txt", "no pages");
    const RunRequest r = test::oneRootRequest(t);
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    EXPECT_EQ(out.end, RunOutcome::End::Refused);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].text, "Something wrong with my indexes!");
    EXPECT_EQ(out.finalCaption, "Nothing to do!...Click Exit, then change strategy..");
    EXPECT_FALSE(out.dumpStarted);
}

TEST(TidyRun, WalksNeverEnterExcludedFolders)
{
    TempFolder t;
    t.write("web/a.gif", "a");
    t.write("web/Dumped/Images/b.gif", "b");
    t.write("web/_vti_pvt/c.gif", "c");
    WalkOptions options;
    options.take = WalkOptions::Take::Images;
    options.excluded.push_back(realFolderPath(t.path("web/x/../Dumped")));
    const WalkResult walk = walkFolders(t.path("web"), options);
    EXPECT_EQ(walk.files, std::vector<std::string>{t.path("web/a.gif")});
    EXPECT_EQ(walk.folders, std::vector<std::string>{t.path("web/")});
}

TEST(TidyRun, RemoveReadOnlyOnlyAddsTheOwnersWrite)
{
    FixtureSite site;
    const std::string file = site.web + "/images/logo.gif";
    ::chmod(file.c_str(), 0444);
    RunRequest r = site.request();
    r.removeReadOnly = true;
    ScriptedOps ops;
    Silent quiet;
    ASSERT_EQ(runTidy(r, quiet, ops).end, RunOutcome::End::Done);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(TidyRun, ASitePastEveryOldLimitIsScannedWhole)
{
    TempFolder t;
    const std::string web = t.path("web");
    // 60 folders, 6,000 images; 11 pages of 550 names each; 10,051 links.
    for (int i = 0; i < 6000; ++i)
        t.write("web/f" + std::to_string(i % 60) + "/img" + std::to_string(i) + ".gif", "g");
    t.write("web/f59/unused.gif", "u");
    for (int p = 0; p < 11; ++p) {
        std::string page = "<html>\n";
        for (int k = 0; k < 550; ++k) {
            const int i = p * 550 + k;
            if (i < 6000)
                page += "<img src=\"f" + std::to_string(i % 60) + "/img" + std::to_string(i) + ".gif\">\n";
        }
        t.write("web/names" + std::to_string(p) + ".html", page + "</html>\n");
    }
    std::string links = "<html>\n";
    for (int k = 0; k < 10050; ++k)
        links += "<a href=\"names" + std::to_string(k % 11) + ".html\">x</a>\n";
    links += "<a href=\"f59/last.html\">last</a></html>\n";
    t.write("web/index.html", links);
    t.write("web/f59/last.html", "<html></html>");
    t.write("web/f58/unlinked.html", "<html></html>");
    RunRequest r;
    r.webRoot = r.imagesRoot = web;
    r.dumpRoot = t.path("dump");
    r.settings.baseUrl = "http://www.example.com/";
    ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    EXPECT_EQ(out.counts.htmlFolders, 61);
    EXPECT_EQ(out.counts.imageFiles, 6001);
    EXPECT_EQ(out.counts.links, 10051);
    EXPECT_EQ(out.counts.missingImages, 0);
    EXPECT_EQ(out.counts.dumpedImages, 1);
    EXPECT_EQ(out.counts.dumpedHtml, 1);
    EXPECT_TRUE(exists(web + "/f59/img5999.gif"));
    EXPECT_TRUE(exists(web + "/f59/last.html"));
    EXPECT_TRUE(exists(r.dumpRoot + "/HTMLs/unlinked.html"));
}

// What a page may use stays: every name of a quoted value that blanks set apart, the whole of
// such a value, and a page or an image named in running text between double quotes.
TEST(PageNamesRun, EveryReadingOfAPageKeepsItsFile)
{
    TempFolder t;
    t.write("web/index.html",
            "<html><div data-list=\"a.gif b.gif c.gif\"></div><img src=\"two words.gif\">\n"
            "<img data-x=\"one.gif two.gif\"><p>Read \"guide.html\" first.</p>\n"
            "<p>Picture: \"holiday 2.jpg\"</p></html>");
    for (const char *name : {"a.gif", "b.gif", "c.gif", "words.gif", "one.gif two.gif", "unused.gif",
                             "guide.html", "orphan.html", "holiday 2.jpg"})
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

namespace tidyrun {
namespace {

// Names are matched as a browser reads them: character references decoded (named, decimal,
// hex) and line breaks inside a value dropped, for images and for linked pages alike. A file
// named by its references keeps its place and is not missing; one that nothing names still goes.
TEST(PageNamesRun, CharacterReferencesAreDecodedBeforeNamesAreMatched)
{
    TempFolder t;
    t.write("web/index.html",
            "<html><img src=\"img/amp&amp;er.gif\"><img src=\"img/num&#45;ent.gif\">\n"
            "<img src=\"img/hex&#x2d;ent.gif\"><img src=\"img&#47;slash.gif\">\n"
            "<img src=\"img/line\nbreak.gif\"><a href=\"q&amp;a.html\">Q&amp;A</a>\n"
            "<a href=\"http://www.example.com/x&amp;y.html\">x</a></html>");
    for (const char *name : {"img/amp&er.gif", "img/num-ent.gif", "img/hex-ent.gif", "img/slash.gif",
                             "img/linebreak.gif", "img/unused.gif", "q&a.html", "x&y.html", "orphan.html"})
        t.write(std::string("web/") + name, name);
    const RunRequest r = test::oneRootRequest(t);
    test::ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    std::set<std::string> moved;
    for (const MoveRecord &m : out.moves)
        moved.insert(m.original);
    EXPECT_EQ(moved, (std::set<std::string>{t.path("web/img/unused.gif"), t.path("web/orphan.html")}));
    EXPECT_EQ(out.counts.missingImages, 0);
    EXPECT_EQ(out.counts.missingHtml, 0);
    const std::string log = readFile(logPath(r.dumpRoot));
    EXPECT_EQ(log.find("&amp;"), std::string::npos) << log;
    EXPECT_EQ(log.find("&#"), std::string::npos) << log;
}

} // namespace
} // namespace tidyrun

namespace tidyrun {
namespace {

// A link reaches its page as a browser's request would: the base URL's host under http or https
// (default ports, any case) is the site, a folder link keeps that folder's index page, whichever
// name of the list it has, and only that one.
TEST(PageNamesRun, LinksReachThePagesABrowserWouldRequest)
{
    TempFolder t;
    t.write("web/index.html",
            "<html><a href=\"https://www.example.com/secure.html\">s</a>\n"
            "<a href=\"HTTPS://WWW.EXAMPLE.COM:443/docs/tls.html\">t</a>\n"
            "<a href=\"http://www.example.com:8080/elsewhere.html\">e</a>\n"
            "<a href=\"gal\">g</a> <a href=\"docs/\">d</a> <a href=\"https://www.example.com/shop\">p</a></html>");
    for (const char *name : {"secure.html", "docs/tls.html", "elsewhere.html", "gal/default.htm",
                             "docs/index.htm", "shop/index.shtml", "other/index.html", "gal/extra.html"})
        t.write(std::string("web/") + name, "<html></html>");
    t.write("web/logo.gif", "GIF");
    const RunRequest r = test::oneRootRequest(t);
    test::ScriptedOps ops;
    Silent quiet;
    const RunOutcome out = runTidy(r, quiet, ops);
    ASSERT_EQ(out.end, RunOutcome::End::Done);
    std::set<std::string> moved;
    for (const MoveRecord &m : out.moves)
        moved.insert(m.original);
    EXPECT_EQ(moved, (std::set<std::string>{t.path("web/logo.gif"), t.path("web/elsewhere.html"),
                                            t.path("web/other/index.html"), t.path("web/gal/extra.html")}));
    EXPECT_EQ(out.counts.missingHtml, 0);
    ASSERT_EQ(out.externalLinks.size(), 1u);
    EXPECT_EQ(out.externalLinks[0].first, "http://www.example.com:8080/elsewhere.html");
}

} // namespace
} // namespace tidyrun

namespace tidyrun {
namespace {

// Files that pages use as a browser reads them stay, and the log names no file that is not
// there: no "s.jpg" of "bob's.jpg", no "&quot;bg3.gif", no ".html" of "p(2).html".
TEST(PageNamesRun, FilesThatPagesUseAsABrowserReadsThemStay)
{
    TempFolder t;
    t.write("web/index.shtml",
            "<html><!--#include virtual=\"/inc/header.html\" -->\n"
            "<img src=\"photo(1).jpg\"><img src=\"photo%20(2).jpg\"><img src=\"bob's.jpg\"><img src=\"a,b.gif\">\n"
            "<a href=\"p(2).html\">p</a> <a href=\"x&#46;html\">x</a> <a href=\"y%2Ehtml\">y</a>\n"
            "<img src=\"img//x.gif\"><div style=\"background:url(&quot;bg.gif&quot;)\"></div>\n"
            "<p style=\"background:url(&quot;bg2.gif&quot;)\">missing</p>\n"
            "<style><!--\nbody { background: url('bg3.gif') }\n.c { background: url(\"bg4.gif\") }\n--></style>\n"
            "<script><!--\nover = new Image(); over.src = \"over.gif\";\n//--></script>\n"
            "<a href=\"gal\">gallery</a> <a href=\"latin.html\">l</a>\n"
            "<!--#include file=\"footer.htm\" --></html>");
    t.write("web/latin.html", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                              "</head><body><img src=\"l\xE9.jpg\"></body></html>");
    for (const char *name : {"photo(1).jpg", "photo (2).jpg", "bob's.jpg", "a,b.gif", "p(2).html", "x.html",
                             "y.html", "img/x.gif", "bg.gif", "bg3.gif", "bg4.gif", "over.gif", "inc/header.html",
                             "footer.htm", "gal/index.html", "l\xC3\xA9.jpg", "unused.gif", "orphan.html"})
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
    // The one name no file has is listed as the page has it.
    EXPECT_EQ(out.counts.missingImages, 1);
    EXPECT_EQ(out.counts.missingHtml, 0);
    const std::string log = readFile(logPath(r.dumpRoot));
    EXPECT_NE(log.find("\nbg2.gif "), std::string::npos) << log;
    for (const char *wrong : {"\ns.jpg", "&quot;", "  .html", "\n1).jpg", "\nb.gif"})
        EXPECT_EQ(log.find(wrong), std::string::npos) << wrong << "\n" << log;
}

} // namespace
} // namespace tidyrun
