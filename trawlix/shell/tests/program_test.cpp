// The built program, run as a user would script it: no display, a test database named on the
// command line, a site on the loopback fixture. It must run the test to its end and say how it
// went in its exit status.

#include "testing/gui_test.h"
#include "testing/http_fixture_thread.h"
#include "testing/recording_prompter.h"
#include "testing/temp_home.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;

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
    std::string prepareDatabase(const std::string &name)
    {
        fs::create_directories(dataDir + "/database");
        fs::create_directories(dataDir + "/Reports");
        TestDatabase db(prompter, dataDir);
        db.DBPath = dataDir + "/database/" + name;
        EXPECT_TRUE(db.CreateDataBase());
        db.SetConfigurationDefaults();
        TestConfiguration &c = db.Config;
        c.TestName = "Loopback site";
        c.URLTest = {"http://127.0.0.1:" + site.fixture().portText() + "/"};
        c.TestCount = 1;
        c.NoEMail = true;
        c.HTMLReport = false;
        c.WaitConnect = 5;
        c.WaitResponse = 5;
        EXPECT_TRUE(db.PutINIDBData());
        EXPECT_TRUE(db.CloseDataBase());
        return db.DBPath;
    }

    // Runs the program without a display; answers its exit status (-1 when it crashed or hung).
    int run(const QStringList &arguments)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QString::fromStdString((home.path() / ".local/share").string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString((home.path() / ".config").string()));
        env.remove(QStringLiteral("TRAWLIX_DATA_DIR"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TRAWLIX_PROGRAM), arguments);
        if (!program.waitForStarted(10000))
            return -1;
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            return -1;
        }
        errors = program.readAllStandardError().toStdString();
        if (program.exitStatus() != QProcess::NormalExit)
            return -1;
        return program.exitCode();
    }

    wst::TempHome home;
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

    TestDatabase db(prompter, dataDir);
    db.DBPath = path;
    ASSERT_TRUE(db.OpenAllTables());
    ASSERT_TRUE(db.GetINIDBData());
    EXPECT_FALSE(db.Config.RunStarted.empty());
    EXPECT_FALSE(db.Config.RunFinished.empty());
    const std::string base = db.Config.URLTest.front();
    struct Expected {
        std::string url;
        int16_t type;
    };
    for (const Expected &e : {Expected{base, 2}, Expected{base + "a.html", 2},
                              Expected{base + "gone.html", 4}}) {
        UniqueURLEntry entry;
        entry.URL = e.url;
        ASSERT_TRUE(db.RetrieveUniqueURL(entry)) << e.url;
        EXPECT_EQ(entry.ResultType, e.type) << e.url;
    }
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    EXPECT_EQ(site.fixture().requestCount(), 6u); // robots.txt, HEAD and GET of /, two more HEADs
    // The reply file of this run is the only file of its kind left.
    EXPECT_TRUE(fs::exists(dataDir + "/parse.tmp"));
}

TEST_F(ProgramTest, ACommandLineThatCannotStartEndsWithAnErrorStatus)
{
    // No such file: the box goes to standard error and the program ends at once.
    const std::string missing = home.file("missing.mdb");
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

} // namespace
