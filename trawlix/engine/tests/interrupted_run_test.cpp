// A test kept in one file survives any end of a run. The real program runs a test of a small
// site and is killed at sampled points across its writes, or stopped by a full disk; the test
// is then continued as the window's Continue does it (through the same set-ups and engine, in
// this process), and must hold what a clean run of the same site holds, URL by URL and
// reference by reference.

#include "trawlix/engine/tests/engine_fixture.h"

#include "testing/http_fixture_thread.h"
#include "testing/small_disk.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;
using enginetest::RecordingControls;
using enginetest::RecordingReports;
using enginetest::RecordingView;

// The site: twenty pages, some reachable only through one other page (deep in a chain, behind a
// redirect), broken links on most of them, an image, name anchors that exist and one that does
// not, a server error, a path robots.txt forbids and one the test skips.
void serveSite(wst::HttpFixture &f)
{
    auto page = [&](const std::string &path, const std::string &title,
                    const std::vector<std::string> &links, const std::string &extra = {}) {
        std::string body = "<html><head><title>" + title + "</title></head><body>" + extra;
        for (const std::string &link : links)
            body += "<p><a href=\"" + link + "\">" + link + "</a></p>\n";
        body += "</body></html>";
        auto reply = [](const std::string &text) {
            return wst::FixtureReply::http(200, "OK", text).header("Content-Type", "text/html");
        };
        f.on("HEAD", path, reply(""));
        f.on("GET", path, reply(body));
    };
    f.on("GET", "/robots.txt",
         wst::FixtureReply::http(200, "OK", "User-agent: *\nDisallow: /private/\n")
             .header("Content-Type", "text/plain"));
    page("/", "Home",
         {"p1.html", "p2.html", "p3.html", "p4.html", "missing-a.html", "img/logo.png",
          "old.html", "private/secret.html", "skip/page.html", "p2.html#top",
          "p2.html#nowhere"});
    page("/p1.html", "One", {"p6.html", "p7.html", "missing-b.html", "img/logo.png", "p2.html"});
    page("/p2.html", "Two", {"p8.html", "err500.html", "p1.html", "/"}, "<a name=\"top\"></a>");
    page("/p3.html", "Three", {"p9.html", "p10.html", "missing-c.html"});
    page("/p4.html", "Four", {"p11.html", "missing-d.html", "p3.html"});
    page("/p5.html", "Five (moved)", {"p12.html", "missing-e.html"});
    page("/p6.html", "Six", {"p13.html", "missing-f.html"});
    page("/p7.html", "Seven", {"p14.html", "img/logo.png"});
    page("/p8.html", "Eight", {"p15.html", "missing-g.html"});
    page("/p9.html", "Nine", {"p16.html"});
    page("/p10.html", "Ten", {"p17.html", "missing-h.html"});
    page("/p11.html", "Eleven", {"p18.html", "missing-i.html", "img/logo.png"});
    page("/p12.html", "Twelve", {"p19.html"});
    for (int i = 13; i <= 19; ++i)
        page("/p" + std::to_string(i) + ".html", "Leaf " + std::to_string(i),
             {"missing-" + std::to_string(i) + ".html", "/", "p1.html"});
    for (const char *method : {"HEAD", "GET"}) {
        f.on(method, "/img/logo.png",
             wst::FixtureReply::http(200, "OK", "png").header("Content-Type", "image/png"));
        f.on(method, "/old.html",
             wst::FixtureReply::http(301, "Moved Permanently").header("Location", "/p5.html"));
        f.on(method, "/err500.html", wst::FixtureReply::http(500, "Internal Server Error"));
    }
}

std::string textOf(const DbValue &v)
{
    if (dbIsNull(v))
        return "-";
    if (std::holds_alternative<double>(v))
        return std::to_string(dbInt(v));
    return dbText(v);
}

// What a test holds, table by table, as rows of text in which every dictionary number is
// replaced by its URL.
struct Holdings {
    std::map<std::string, std::multiset<std::string>> tables;
    bool completed = false;
};

std::string urlOf(const char *alias)
{
    const std::string a = alias;
    return "trim(" + a + ".URLPart1) || trim(" + a + ".URLPart2) || trim(" + a +
           ".URLPart3) || trim(" + a + ".URLPart4) || trim(" + a + ".URLPart5)";
}

Holdings holdingsOf(const std::string &path)
{
    Holdings h;
    std::unique_ptr<SqlDatabase> db = SqlDatabase::open(path);
    const std::pair<const char *, std::string> queries[] = {
        {"URL", "select " + urlOf("L") + ", U.ResultCode, U.ResultType, U.ResultMessage, "
                "U.NameAnchors, U.HomeSite from UniqueURL U left join LongURL L on "
                "L.LongNumber = U.URLLink"},
        {"reference", "select " + urlOf("P") + ", S.PageTitle, S.ReferenceType, S.ReferenceURL, " +
                          urlOf("F") + ", S.RefCount, S.Tested, S.DoTest from SiteTable S "
                          "left join LongURL P on P.LongNumber = S.PageURLLink "
                          "left join LongURL F on F.LongNumber = S.FullRefURLLink"},
        {"page problem", "select " + urlOf("P") + ", M.ReferenceType, M.ReferenceURL, "
                         "M.ResultCode, M.ResultType, M.ResultMessage, M.Tested from MiscErrors M "
                         "left join LongURL P on P.LongNumber = M.PageURLLink"},
        {"dictionary", "select " + urlOf("L") + ", L.URLUsed from LongURL L"},
        {"host", "select HostName, HostIP, HostPort, HostSpecial, WinSockStat, WinSockMsg, "
                 "NoResponse from HostIPTable"},
        {"exclusion", "select E.ServiceHost, " + urlOf("L") + ", E.FromRobot from ExclusionTable E "
                      "left join LongURL L on L.LongNumber = E.ExclusionLink"},
    };
    for (const auto &[table, sql] : queries) {
        Statement q(*db, sql);
        while (q.step()) {
            std::string row;
            for (int i = 0; i < q.columnCount(); ++i)
                row += (i ? " | " : "") + textOf(q.column(i));
            h.tables[table].insert(row);
        }
    }
    Statement finished(*db, "select ItemValue from INITable where ItemKey = 'RunFinished'");
    h.completed = finished.step() && !dbText(finished.column(0)).empty();
    db->close();
    return h;
}

// The rows in which two tests differ, one line each ("missing" in the second, "extra" in it).
std::string differences(const Holdings &clean, const Holdings &other)
{
    std::ostringstream out;
    std::set<std::string> names;
    for (const auto &[name, rows] : clean.tables)
        names.insert(name);
    for (const auto &[name, rows] : other.tables)
        names.insert(name);
    for (const std::string &name : names) {
        const auto find = [&](const Holdings &h) {
            const auto it = h.tables.find(name);
            return it == h.tables.end() ? std::multiset<std::string>{} : it->second;
        };
        const std::multiset<std::string> a = find(clean), b = find(other);
        std::vector<std::string> missing, extra;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(extra));
        for (const std::string &row : missing)
            out << "  missing " << name << ": " << row << "\n";
        for (const std::string &row : extra)
            out << "  extra " << name << ": " << row << "\n";
    }
    if (clean.completed != other.completed)
        out << "  completed: " << clean.completed << " against " << other.completed << "\n";
    return out.str();
}

// The application object comes before the fixture thread that needs it.
struct CoreApplication {
    CoreApplication() { wst::ensureCoreApplication(); }
};

class InterruptedRunTest : public ::testing::Test, private CoreApplication {
protected:

    void SetUp() override
    {
        ASSERT_TRUE(site.isListening());
        serveSite(site.fixture());
        dataDir = home.file(".local/share/trawlix");
        fs::create_directories(dataDir + "/database");
        strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    }

    // The site by a host name, so that the set-ups look it up (the program in the system's
    // hosts file, the continuation in its table).
    std::string base() { return "http://localhost:" + site.fixture().portText(); }

    // A new test of the site, as the Options dialog stores it.
    void prepareDatabase(const std::string &path)
    {
        wst::RecordingPrompter prompter;
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        ASSERT_TRUE(db.CreateDataBase()) << prompter.lastText();
        db.SetConfigurationDefaults();
        db.Config.TestName = "Interrupted site";
        db.Config.URLTest = {base() + "/"};
        db.Config.TestCount = 1;
        db.Config.URLSkip = {base() + "/skip/"};
        db.Config.SkipCount = 1;
        db.Config.NoEMail = true;
        db.Config.HTMLReport = false;
        ASSERT_TRUE(db.PutINIDBData()) << prompter.lastText();
        ASSERT_TRUE(db.CloseDataBase()) << prompter.lastText();
    }

    // Starts the program on the test as a user's unattended start does, through strace with
    // these arguments when there are any.
    std::unique_ptr<QProcess> startProgram(const std::string &path,
                                           const QStringList &straceArguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "TRAWLIX_DATA_DIR"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const fs::path root = home.path();
        env.insert(QStringLiteral("HOME"), QString::fromStdString(root.string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QString::fromStdString((root / ".local/share").string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString((root / ".config").string()));
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   QString::fromStdString((root / "runtime").string()));
        if (!straceArguments.isEmpty()) {
            // The leak check at the end stops the program's threads through ptrace, which the
            // tracer holds already; a killed program never gets there anyway.
            const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
        }
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardOutputFile(QProcess::nullDevice());
        const QString trawlix = QStringLiteral(TRAWLIX_PROGRAM);
        const QStringList arguments{QString::fromStdString(path)};
        if (straceArguments.isEmpty())
            program->start(trawlix, arguments);
        else
            program->start(strace, straceArguments + QStringList{QStringLiteral("--"), trawlix} +
                                       arguments);
        return program;
    }

    // Waits for a started program (bounded): its exit status, -1 when it was killed or hung;
    // what it wrote to standard error goes to errors.
    static int finishProgram(QProcess &program, std::string &errors)
    {
        // A program may have ended already, while the test ran events for another.
        if (program.state() == QProcess::Starting)
            program.waitForStarted(10000);
        if (program.error() == QProcess::FailedToStart)
            return -1;
        if (program.state() != QProcess::NotRunning && !program.waitForFinished(180000)) {
            program.kill();
            program.waitForFinished(5000);
            return -1;
        }
        errors = program.readAllStandardError().toStdString();
        if (program.exitStatus() != QProcess::NormalExit)
            return -1;
        return program.exitCode();
    }

    QStringList straceOptions(const std::string &log) const
    {
        return {QStringLiteral("-f"), QStringLiteral("-qq"),
                QStringLiteral("-o"), QString::fromStdString(log), QStringLiteral("-e"),
                QStringLiteral("trace=pwrite64")};
    }

    // A clean run of the real program: what the test must hold, and how many times the run
    // wrote to its database files.
    void cleanRun(Holdings &clean, int &writes)
    {
        const std::string path = dataDir + "/database/clean.mdb";
        prepareDatabase(path);
        const std::string log = home.file("clean-writes.log");
        std::unique_ptr<QProcess> program = startProgram(path, straceOptions(log));
        std::string errors;
        ASSERT_EQ(finishProgram(*program, errors), 0) << errors;
        std::ifstream in(log);
        std::string line;
        writes = 0;
        while (std::getline(in, line))
            writes += line.find("pwrite64(") != std::string::npos;
        clean = holdingsOf(path);
        ASSERT_TRUE(clean.completed);
    }

    // Continues the test as the window does once it is opened: a test whose run never began is
    // started (the window offers Start), an incomplete one continued (Continue); either runs to
    // its end. Answers what went wrong, empty when it completed.
    std::string continueTest(const std::string &path)
    {
        wst::RecordingPrompter prompter;
        RecordingView view;
        RecordingControls controls;
        RecordingReports reports;
        auto resolver = std::make_shared<wst::TableResolver>();
        resolver->addHost("localhost", "127.0.0.1");
        resolver->addHost("localhost", "127.0.0.1");
        TcpControl tcp(resolver);
        HostLookupControl lookup(resolver);
        PasswordStore passwords(home.path() / "keys");
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        db.setCountsDisplay(&view);
        LinkTestEngine engine({db, view, prompter, controls, reports, lookup, tcp, passwords},
                              home.file("parse-continue.tmp"), enginetest::fastTimings());
        if (!db.OpenDataBase() || !db.OpenAllTables() || !db.GetINIDBData())
            return "open: " + prompter.lastText();
        if (!db.Config.RunFinished.empty())
            return {};
        if (db.Config.RunStarted.empty()) {
            if (!engine.NewTestSetup(true))
                return "start: " + prompter.lastText();
            engine.startRun();
        } else {
            if (!engine.InterruptedTestSetup())
                return "continue: " + prompter.lastText();
            if (!engine.continueRun())
                return "continue run: " + prompter.lastText();
        }
        const bool rested = wst::waitUntil(
            [&] {
                const auto s = engine.state();
                return s == LinkTestEngine::RunState::Completed ||
                       s == LinkTestEngine::RunState::Aborted;
            },
            60000);
        if (!rested)
            return "the continued run did not end";
        if (engine.state() != LinkTestEngine::RunState::Completed)
            return "the continued run aborted: " + prompter.lastText();
        if (!prompter.boxes().empty())
            return "the continued run said: " + prompter.lastText();
        return {};
    }

    wst::TempHome home;
    wst::HttpFixtureThread site;
    std::string dataDir;
    QString strace;
};

TEST_F(InterruptedRunTest, ContinueAfterAKillAtAnyWriteHoldsWhatACleanRunHolds)
{
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
    Holdings clean;
    int writes = 0;
    ASSERT_NO_FATAL_FAILURE(cleanRun(clean, writes));
    ASSERT_GT(writes, 20);
    ASSERT_GE(clean.tables["URL"].size(), 40u);

    // Kill points spread from the first writes to the last: the set-up, the first pages, the
    // middle of the run and its end. KILL_POINTS widens the sample for a longer sweep.
    int samples = 10;
    if (const char *wanted = std::getenv("KILL_POINTS"))
        samples = std::max(1, std::atoi(wanted));
    std::set<int> kills{3};
    for (int i = 0; i < samples; ++i)
        kills.insert(std::max(1, int((int64_t(writes) * (2 * i + 1)) / (2 * samples))));

    // The killed runs go on side by side, each on a test of its own (their time goes by in the
    // program's waits, not in work), a dozen at a time.
    const auto pathOf = [&](int n) {
        return dataDir + "/database/kill" + std::to_string(n) + ".mdb";
    };
    const std::vector<int> points(kills.begin(), kills.end());
    int killed = 0;
    for (std::size_t first = 0; first < points.size(); first += 12) {
        std::map<int, std::unique_ptr<QProcess>> runs;
        for (std::size_t i = first; i < std::min(points.size(), first + 12); ++i) {
            const int n = points[i];
            const std::string path = pathOf(n);
            prepareDatabase(path);
            // strace counts to 65535 at most.
            runs[n] = startProgram(
                path, straceOptions("/dev/null") +
                          QStringList{QStringLiteral("-e"),
                                      QStringLiteral("inject=pwrite64:signal=KILL:when=%1")
                                          .arg(std::min(n, 65535))});
        }
        for (auto &[n, program] : runs) {
            SCOPED_TRACE("killed at write " + std::to_string(n) + " of " + std::to_string(writes));
            std::string errors;
            killed += finishProgram(*program, errors) != 0;
            ASSERT_EQ(continueTest(pathOf(n)), "");
            const std::string diff = differences(clean, holdingsOf(pathOf(n)));
            EXPECT_EQ(diff, "") << "after the kill the test differs from a clean run:\n" << diff;
        }
    }
    // The points are met before the runs end (the last one may come after).
    EXPECT_GE(killed, int(kills.size()) - 1);
}

TEST_F(InterruptedRunTest, ContinueAfterAFullDiskAbortHoldsWhatACleanRunHolds)
{
    // The test file alone on a small file system, which fills at points from the first page to
    // the last ones; the run ends with status 3 and the reason.
    const std::size_t sizes[] = {240 * 1024, 400 * 1024, 700 * 1024, 1200 * 1024, 1700 * 1024};
    std::vector<std::unique_ptr<wst::SmallDisk>> disks;
    for (std::size_t size : sizes) {
        disks.push_back(std::make_unique<wst::SmallDisk>(size));
        SKIP_WITHOUT_SMALL_DISK(*disks.back());
    }
    const std::string cleanPath = dataDir + "/database/clean.mdb";
    prepareDatabase(cleanPath);
    std::unique_ptr<QProcess> cleanProgram = startProgram(cleanPath);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const auto &disk : disks) {
        prepareDatabase(disk->file("full.mdb"));
        runs.push_back(startProgram(disk->file("full.mdb")));
    }
    std::string errors;
    ASSERT_EQ(finishProgram(*cleanProgram, errors), 0) << errors;
    const Holdings clean = holdingsOf(cleanPath);
    ASSERT_TRUE(clean.completed);
    for (std::size_t i = 0; i < disks.size(); ++i) {
        SCOPED_TRACE("a file system of " + std::to_string(sizes[i] / 1024) + " KB");
        const std::string path = disks[i]->file("full.mdb");
        EXPECT_EQ(finishProgram(*runs[i], errors), 3) << errors;
        EXPECT_NE(errors.find("Error message: database or disk is full"), std::string::npos)
            << errors;
        // Room again: the file system grows, and the test is continued where it is.
        const std::string options = "size=" + std::to_string(64 * 1024 * 1024) + ",mode=0755";
        ASSERT_EQ(::mount("tmpfs", disks[i]->path().c_str(), "tmpfs",
                          MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()),
                  0)
            << std::strerror(errno);
        EXPECT_FALSE(holdingsOf(path).completed);
        ASSERT_EQ(continueTest(path), "");
        const std::string diff = differences(clean, holdingsOf(path));
        EXPECT_EQ(diff, "") << "after the full disk the test differs from a clean run:\n" << diff;
    }
}

} // namespace
