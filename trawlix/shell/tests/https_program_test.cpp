// The program crawls an https site as a user would start it on a test database: the site is
// served on the loopback with a certificate of the test CA, its pages link a page that is
// there, one that is not, and a plain http address that redirects to https. The program is
// trawlix_testbed, the program's own main and libraries with the test CA and a table of host
// names read from its data folder, so that nothing is looked up on the network and the
// certificate check stays on.

#include "testing/gui_test.h"
#include "testing/http_fixture_thread.h"
#include "testing/recording_prompter.h"
#include "testing/test_certificates.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/program_paths.h"
#include "trawlix/shell/tests/program_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace trawlix;

class HttpsProgramTest : public wst::GuiTest {
protected:
    void SetUp() override
    {
        const wst::TestCertificates &certs = wst::TestCertificates::shared();
        ASSERT_TRUE(certs.ok()) << certs.problem().toStdString();
        ASSERT_TRUE(secure.isListening());
        ASSERT_TRUE(plain.isListening());
        secure.fixture().serveTls(certs.good());

        dataDir = userDataDirectory();
        fs::create_directories(dataDir + "/database");
        fs::create_directories(dataDir + "/Reports");
        std::ofstream(dataDir + "/testbed-ca.pem") << certs.authority().toPem().toStdString();
        std::ofstream(dataDir + "/testbed-hosts") << "site.test 127.0.0.1\n";
    }

    std::string secureSite() { return "https://site.test:" + secure.fixture().portText(); }
    std::string plainSite() { return "http://site.test:" + plain.fixture().portText(); }

    std::string prepareDatabase()
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = dataDir + "/database/secure.mdb";
        EXPECT_TRUE(db.CreateDataBase());
        db.SetConfigurationDefaults();
        TestConfiguration &c = db.Config;
        c.TestName = "Secure site";
        c.URLTest = {secureSite() + "/"};
        c.TestCount = 1;
        c.NoEMail = true;
        c.HTMLReport = false;
        c.WaitConnect = 5;
        c.WaitResponse = 5;
        EXPECT_TRUE(db.PutINIDBData());
        EXPECT_TRUE(db.CloseDataBase());
        return db.DBPath;
    }

    // Runs the program on the test; answers its exit status (-1 when it crashed or hung).
    int run(const std::string &path)
    {
        QProcess program;
        programtest::startProgram(program, home().path(), {QString::fromStdString(path)}, {},
                                  programtest::offscreen(), {}, {},
                                  QStringLiteral(TRAWLIX_TESTBED_PROGRAM));
        return programtest::finishProgram(program, errors);
    }

    using Results = std::map<std::string, std::pair<std::string, int>>;

    // The stored result code and type of each URL of expected, and the number of URLs stored.
    Results results(const std::string &path, const Results &expected, std::int64_t &count)
    {
        TestDatabase db(prompter, dataDir);
        db.DBPath = path;
        Results out;
        EXPECT_TRUE(db.OpenAllTables());
        EXPECT_TRUE(db.GetINIDBData());
        EXPECT_FALSE(db.Config.RunFinished.empty());
        for (const auto &[url, result] : expected) {
            UniqueURLEntry entry;
            entry.URL = url;
            EXPECT_TRUE(db.RetrieveUniqueURL(entry)) << url;
            out[url] = {entry.ResultCode, entry.ResultType};
        }
        Statement rows(*db.TestDB(), "select count(*) from UniqueURL");
        EXPECT_TRUE(rows.step());
        count = dbInt(rows.column(0));
        return out;
    }

    wst::HttpFixtureThread secure;
    wst::HttpFixtureThread plain;
    wst::RecordingPrompter prompter;
    std::string dataDir;
    std::string errors;
};

TEST_F(HttpsProgramTest, CrawlsAnHttpsSiteItsRedirectAndItsBrokenLink)
{
    auto html = [](const std::string &body) {
        return wst::FixtureReply::http(200, "OK", body).header("Content-Type", "text/html");
    };
    wst::HttpFixture &s = secure.fixture();
    s.on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    s.on("HEAD", "/", html(""));
    s.on("GET", "/", html("<html><head><title>Secure</title></head><body>"
                          "<a href=\"/a.html\">a</a> <a href=\"/gone.html\">gone</a> "
                          "<a href=\"" + plainSite() + "/old.html\">old</a></body></html>"));
    s.on("HEAD", "/a.html", html(""));
    s.on("GET", "/a.html", html("<html><body>A</body></html>"));
    plain.fixture().on("GET", "/robots.txt", wst::FixtureReply::http(404, "Not Found"));
    plain.fixture().on("HEAD", "/old.html",
                       wst::FixtureReply::http(301, "Moved Permanently")
                           .header("Location", secureSite() + "/a.html"));

    const std::string path = prepareDatabase();
    ASSERT_EQ(run(path), 0) << errors;

    const Results expected = {
        {secureSite() + "/", {"  200", ResultGood}},
        {secureSite() + "/a.html", {"  200", ResultGood}},
        {secureSite() + "/gone.html", {"  404", ResultBroken}},
        {plainSite() + "/old.html", {"  301", ResultWarning}},
    };
    std::int64_t count = 0;
    EXPECT_EQ(results(path, expected, count), expected);
    EXPECT_EQ(count, std::int64_t(expected.size()));
    EXPECT_TRUE(prompter.boxes().empty()) << prompter.lastText();
    // Every request to the https site came inside TLS, named the site and no port of 443.
    for (const auto &request : s.requests())
        EXPECT_NE(request.raw.find("\r\nHost: site.test:" + s.portText() + "\r\n"), std::string::npos)
            << request.raw;
    EXPECT_EQ(plain.fixture().requestCount(), 2u); // robots.txt, HEAD
}

} // namespace
