// The built program, run as a user would script it: no display, a test database named on the
// command line, a site on the loopback fixture. It must run the test to its end and say how it
// went in its exit status.

#include "suite/display_check.h"
#include "testing/fake_displays.h"
#include "testing/gui_test.h"
#include "testing/http_fixture_thread.h"
#include "testing/recording_prompter.h"
#include "testing/signal_disposition.h"
#include "testing/silent_display.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/shell/main_window.h"
#include "trawlix/shell/tests/program_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;

QByteArray md5Of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5);
}

// The base makes the application object before the members: the fixture's thread needs it.
class ProgramTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isListening());
        auto html = [](const std::string &body) {
            return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
        };
        wst::HttpFixture &f = site.fixture();
        f.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
        f.on("HEAD", "/", html(""));
        f.on("GET", "/", html("<html><head><title>Home</title></head><body>"
                              "<a href=\"/a.html\">a</a> <a href=\"/gone.html\">gone</a>"
                              "</body></html>"));
        f.on("HEAD", "/a.html", html(""));
        f.on("GET", "/a.html", html("<html><body>A</body></html>"));
        dataDir = userDataDirectory();
    }

    // A test database with the site as its starting URL, as the Options dialog stores it.
    std::string prepareDatabase(const std::string &name) { return prepareDatabase(name, site); }
    std::string prepareDatabase(const std::string &name, wst::HttpFixtureThread &server)
    {
        fs::create_directories(dataDir + "/database");
        fs::create_directories(dataDir + "/Reports");
        TestDatabase db(prompter, dataDir);
        db.DBPath = dataDir + "/database/" + name;
        EXPECT_TRUE(db.CreateDataBase());
        db.SetConfigurationDefaults();
        TestConfiguration &c = db.Config;
        c.TestName = "Loopback site";
        c.URLTest = {"http://127.0.0.1:" + server.fixture().portText() + "/"};
        c.TestCount = 1;
        c.NoEMail = true;
        c.HTMLReport = false;
        c.WaitConnect = 5;
        c.WaitResponse = 5;
        EXPECT_TRUE(db.PutINIDBData());
        EXPECT_TRUE(db.CloseDataBase());
        return db.DBPath;
    }

    using DisplayVariables = programtest::DisplayVariables;
    static DisplayVariables offscreen() { return programtest::offscreen(); }

    // Starts the program in the temporary home, by default on Qt's offscreen platform.
    void start(QProcess &program, const QStringList &arguments,
               const DisplayVariables &display = offscreen())
    {
        programtest::startProgram(program, home().path(), arguments, {}, display);
    }

    // Waits for a started program; answers its exit status (-1 when it crashed or hung).
    int finish(QProcess &program) { return programtest::finishProgram(program, errors); }

    // Runs the program; answers its exit status (-1 when it crashed or hung).
    int run(const QStringList &arguments, const DisplayVariables &display = offscreen())
    {
        QProcess program;
        start(program, arguments, display);
        return finish(program);
    }

    // An X display nothing serves: no server's socket for its number.
    static QString deadXDisplay()
    {
        int number = 99;
        while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            ++number;
        return QStringLiteral(":%1").arg(number);
    }

    struct Expected {
        std::string path; // after the starting URL
        int16_t type;
    };
    // The test at path completed with exactly these URL records.
    void expectResults(const std::string &path, const std::vector<Expected> &expected)
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        ASSERT_TRUE(db.OpenAllTables());
        ASSERT_TRUE(db.GetINIDBData());
        EXPECT_FALSE(db.Config.RunStarted.empty());
        EXPECT_FALSE(db.Config.RunFinished.empty());
        const std::string base = db.Config.URLTest.front();
        for (const Expected &e : expected) {
            UniqueURLEntry entry;
            entry.URL = base + e.path;
            ASSERT_TRUE(db.RetrieveUniqueURL(entry)) << entry.URL;
            EXPECT_EQ(entry.ResultType, e.type) << path << " " << entry.URL;
        }
        Statement count(*db.TestDB(), "select count(*) from UniqueURL");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(dbInt(count.column(0)), int64_t(expected.size())) << path;
        EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    }

    // The *.tmp files directly in the data folder.
    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dataDir))
            if (entry.path().extension() == ".tmp")
                names.push_back(entry.path().filename().string());
        return names;
    }

    wst::HttpFixtureThread site;
    wst::RecordingPrompter prompter;
    std::string dataDir;
    std::string errors;
};

TEST_F(ProgramTest, ACommandLineStartRunsTheTestAndEndsWithItsStatus)
{
    const std::string path = prepareDatabase("site.mdb");
    // What an earlier run left behind.
    { std::ofstream(dataDir + "/parse.tmp") << "old reply"; }

    ASSERT_EQ(run({QString::fromStdString(path)}), 0) << errors;

    expectResults(path, {{"", 2}, {"a.html", 2}, {"gone.html", 4}});
    EXPECT_EQ(site.fixture().requestCount(), 6u); // robots.txt, HEAD and GET of /, two more HEADs
    // The old reply file went at the start, the run's own work file when the program ended.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

TEST_F(ProgramTest, TwoProgramsWithOneDataFolderEachStoreTheResultsOfTheirOwnSite)
{
    // The first program's site holds its home page back, so the second starts (and cleans up
    // the data folder) while the first waits for that page with its work file open.
    wst::HttpFixtureThread slow;
    ASSERT_TRUE(slow.isListening());
    auto html = [](const std::string &body) {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
    };
    wst::HttpFixture &f = slow.fixture();
    f.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    f.on("HEAD", "/", html(""));
    f.on("GET", "/", html("<html><head><title>Slow</title></head><body>"
                          "<a href=\"/b.html\">b</a> <a href=\"/c.html\">c</a> "
                          "<a href=\"/lost.html\">lost</a></body></html>")
                         .delay(3000));
    for (const char *page : {"/b.html", "/c.html"}) {
        f.on("HEAD", page, html(""));
        f.on("GET", page, html("<html><body>page</body></html>"));
    }
    const std::string first = prepareDatabase("slow.mdb", slow);
    const std::string second = prepareDatabase("site.mdb");

    QProcess one, two;
    start(one, {QString::fromStdString(first)});
    ASSERT_TRUE(f.waitForRequests(3, 30000)); // robots.txt, HEAD and GET of /
    start(two, {QString::fromStdString(second)});
    ASSERT_EQ(finish(two), 0) << errors;
    ASSERT_EQ(finish(one), 0) << errors;

    expectResults(first, {{"", 2}, {"b.html", 2}, {"c.html", 2}, {"lost.html", 4}});
    expectResults(second, {{"", 2}, {"a.html", 2}, {"gone.html", 4}});
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});
}

TEST_F(ProgramTest, ACommandLineStartLeavesAFileThatIsNotATestByteForByte)
{
    const std::string empty = home().file("empty.mdb");
    std::ofstream{empty};
    const std::string readOnly = prepareDatabase("read-only.mdb");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read |
                                  fs::perms::others_read);
    struct Case {
        std::string path;
        std::string says;
    } cases[] = {
        {empty, "Unrecognized database format: the file has no table INITable."},
        {readOnly, "The file is read-only, so it cannot hold a test."},
    };
    for (const Case &c : cases) {
        const QByteArray before = md5Of(c.path);
        EXPECT_EQ(run({QString::fromStdString(c.path)}), 1) << c.path;
        EXPECT_EQ(md5Of(c.path), before) << c.path;
        EXPECT_NE(errors.find("OpenDataBase: An error occurred while opening the database"),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    }
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_EQ(site.fixture().requestCount(), 0u);
}

TEST_F(ProgramTest, ACommandLineThatCannotStartEndsWithAnErrorStatus)
{
    // No such file: the box goes to standard error and the program ends at once.
    const std::string missing = home().file("missing.mdb");
    EXPECT_EQ(run({QString::fromStdString(missing)}), 1);
    EXPECT_NE(errors.find("Command Line Error"), std::string::npos) << errors;
    EXPECT_NE(errors.find(missing + " was not found!"), std::string::npos) << errors;

    // A test without a starting URL cannot be run.
    const std::string path = prepareDatabase("empty.mdb");
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        ASSERT_TRUE(db.OpenAllTables());
        ASSERT_TRUE(db.GetINIDBData());
        db.Config.TestCount = 0;
        db.Config.URLTest.clear();
        ASSERT_TRUE(db.PutINIDBData());
        ASSERT_TRUE(db.CloseDataBase());
    }
    EXPECT_EQ(run({QString::fromStdString(path)}), 1);
    EXPECT_NE(errors.find("You did not supply any starting URL's!"), std::string::npos) << errors;
    EXPECT_EQ(site.fixture().requestCount(), 0u);
}

TEST_F(ProgramTest, ACompletedCommandLineRunWritesItsAutomaticReportSet)
{
    const std::string path = prepareDatabase("reported.mdb");
    std::string reportDir;
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        ASSERT_TRUE(db.OpenAllTables());
        ASSERT_TRUE(db.GetINIDBData());
        db.Config.HTMLReport = true;
        reportDir = db.Config.ReportDir;
        ASSERT_TRUE(db.PutINIDBData());
        ASSERT_TRUE(db.CloseDataBase());
    }
    ASSERT_EQ(run({QString::fromStdString(path)}), 0) << errors;
    std::ifstream summary(reportDir + "/index01.htm");
    std::stringstream text;
    text << summary.rdbuf();
    EXPECT_NE(text.str().find("<!-- **Trawlix** - Test Title: Loopback site -->"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(fs::exists(reportDir + "/index.htm"));
}

TEST_F(ProgramTest, WithoutADisplayATestNamedOnTheCommandLineRunsUnattended)
{
    // As a scheduler starts it: no display variables at all.
    const std::string path = prepareDatabase("scheduled.mdb");
    ASSERT_EQ(run({QString::fromStdString(path)}, {}), 0) << errors;
    expectResults(path, {{"", 2}, {"a.html", 2}, {"gone.html", 4}});
    EXPECT_EQ(errors.find("platform plugin"), std::string::npos) << errors;
    EXPECT_EQ(tempFiles(), std::vector<std::string>{});

    // A display that is set but does not answer is no display either; a missing file still
    // gives its box and status 1.
    const std::string missing = home().file("missing.mdb");
    EXPECT_EQ(run({QString::fromStdString(missing)}, {{"DISPLAY", deadXDisplay()}}), 1) << errors;
    EXPECT_NE(errors.find("Command Line Error"), std::string::npos) << errors;
    EXPECT_NE(errors.find(missing + " was not found!"), std::string::npos) << errors;

    // Nor is a Wayland compositor that never answers, where Qt has its Wayland plugin; nor the
    // X platform asked for on the command line: such a start runs offscreen.
    fs::create_directories(home().path() / "runtime"); // the start's XDG_RUNTIME_DIR
    const wst::FakeCompositor silentCompositor(home().file("runtime/wayland-0"),
                                               wst::FakeCompositor::Answer::Silent);
    ASSERT_TRUE(silentCompositor.ok());
    // Nor an X server that accepts and never answers, first in a list that ends offscreen: the
    // start is given the platform that can start, not the list (Qt would wait on the X server).
    wst::SilentDisplay silentX;
    ASSERT_TRUE(silentX.ok());
    const QString plugins = QString::fromStdString(wst::fakeWaylandPluginPath());
    const struct {
        const char *what;
        DisplayVariables display;
        QStringList arguments;
    } others[] = {
        {"a silent X display first in a list that ends offscreen",
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", QString::fromStdString(silentX.display())}},
         {QString::fromStdString(missing)}},
        {"a compositor that never answers",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_PLUGIN_PATH", plugins}},
         {QString::fromStdString(missing)}},
        {"the X platform on the command line", {}, {"-platform", "xcb", QString::fromStdString(missing)}},
        {"the X platform on the command line over offscreen", offscreen(),
         {QString::fromStdString(missing), "--platform", "xcb"}},
    };
    for (const auto &c : others) {
        EXPECT_EQ(run(c.arguments, c.display), 1) << c.what << ": " << errors;
        EXPECT_NE(errors.find(missing + " was not found!"), std::string::npos) << c.what << ": " << errors;
    }
    EXPECT_FALSE(silentX.guardClosed()) << "the start waited for the X server";
    EXPECT_EQ(site.fixture().requestCount(), 6u);
}

TEST_F(ProgramTest, WithoutADisplayAStartThatNeedsWindowsSaysSoInOneLine)
{
    const QString dead = deadXDisplay();
    struct Case {
        const char *what;
        DisplayVariables display;
        QStringList arguments;
    };
    wst::SilentDisplay silent; // an X server that accepts and never answers
    ASSERT_TRUE(silent.ok());
    std::vector<Case> cases = {
        {"no display variables", {}, {}},
        {"an empty command line", {}, {QString()}},
        {"an X display nothing serves", {{"DISPLAY", dead}}, {}},
        {"a Wayland display nothing serves", {{"WAYLAND_DISPLAY", "wayland-77"}}, {}},
        {"the X platform asked for, no X display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-77"}}, {}},
        {"the Wayland platform asked for, no compositor",
         {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", dead}}, {}},
        {"an X server that never answers", {{"DISPLAY", QString::fromStdString(silent.display())}}, {}},
        {"a list of platforms none of which starts",
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", dead}}, {}},
    };
    // Where Qt has its Wayland plugin (here one that only looks like it, on Qt's plugin paths),
    // a compositor that never answers; where it has none, one that answers.
    fs::create_directories(home().path() / "runtime"); // the start's XDG_RUNTIME_DIR
    const wst::FakeCompositor silentCompositor(home().file("runtime/wayland-0"),
                                               wst::FakeCompositor::Answer::Silent);
    const wst::FakeCompositor compositor(home().file("runtime/wayland-1"),
                                         wst::FakeCompositor::Answer::Answering);
    ASSERT_TRUE(silentCompositor.ok() && compositor.ok());
    const QString plugins = QString::fromStdString(wst::fakeWaylandPluginPath());
    const QString platformPlugins = QString::fromStdString(wst::fakeWaylandPlatformPluginPath());
    cases.push_back({"a compositor that never answers, the plugin in QT_PLUGIN_PATH",
                     {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_PLUGIN_PATH", plugins}}, {}});
    cases.push_back({"wayland asked for, a compositor that never answers",
                     {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"},
                      {"QT_QPA_PLATFORM_PLUGIN_PATH", platformPlugins}}, {}});
    if (!suite::qtHasPlatformPlugin("wayland"))
        cases.push_back({"a compositor that answers, and no Wayland plugin",
                         {{"WAYLAND_DISPLAY", "wayland-1"}}, {}});
    // An X server that refuses the connection (a wrong cookie): its reason is not a second line.
    const wst::FakeXServer refusing(wst::FakeXServer::Answer::Refuse);
    ASSERT_TRUE(refusing.ok());
    cases.push_back({"an X server that refuses the connection",
                     {{"DISPLAY", QString::fromStdString(refusing.display())}}, {}});
    // The platform asked for on the command line, over the environment's.
    cases.push_back({"-platform xcb, no X display", {}, {"-platform", "xcb"}});
    cases.push_back({"-platform xcb over offscreen", offscreen(), {"-platform", "xcb"}});
    cases.push_back({"--platform xcb, an X server that never answers",
                     {{"DISPLAY", QString::fromStdString(silent.display())}}, {"--platform", "xcb"}});
    // A platform that draws on a device that is not there.
    cases.push_back({"linuxfb without a framebuffer",
                     {{"QT_QPA_PLATFORM", QString::fromStdString("linuxfb:fb=" + home().file("fb9"))}}, {}});
    if (!fs::exists("/dev/dri"))
        cases.push_back({"eglfs without a DRM device", {{"QT_QPA_PLATFORM", "eglfs"}}, {}});
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.arguments, c.display), 1) << c.what << ": " << errors;
        EXPECT_EQ(errors, std::string(NeedsDisplayLine) + "\n") << c.what;
    }
    EXPECT_FALSE(silent.guardClosed()) << "the start waited for the X server";
}

// The running program catches SIGXFSZ (a write past the file-size limit fails with EFBIG, which
// the program reports) rather than ignoring it, which the programs it starts would inherit.
TEST_F(ProgramTest, TheRunningProgramCatchesTheFileSizeSignal)
{
    QProcess program;
    start(program, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const wst::Disposition seen =
        wst::dispositionOnceSet(pid_t(program.processId()), SIGXFSZ, std::chrono::seconds(30));
    program.kill();
    program.waitForFinished(10000);
    EXPECT_EQ(seen, wst::Disposition::Caught) << wst::dispositionName(seen);
}

} // namespace
