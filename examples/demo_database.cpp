/*
 * Writes the demo's test to a new database: the database is rooted in the folder of the absolute
 * path, the test is named before the defaults are set, and the demo's start URL, proxy, address
 * and report folder then replace those defaults.
 */
#include "examples/demo_database.h"

#include "trawlix/database/test_database.h"
#include "trawlix/platform/password_store.h"

#include <filesystem>

namespace examples {

bool createDemoTestDatabase(trawlix::Prompter &prompter, const std::string &databasePath,
                            std::uint16_t port, const std::string &reportDirectory)
{
    const std::filesystem::path database = std::filesystem::absolute(databasePath);
    trawlix::TestDatabase db(prompter, database.parent_path().string());
    db.DBPath = database.string();

    // As the New command does: the test's name first, then the defaults.
    db.Config.TestName = "Sample site";
    db.SetConfigurationDefaults();

    const std::string address = "127.0.0.1:" + std::to_string(port);
    trawlix::TestConfiguration &c = db.Config;
    c.TestCount = 1;
    c.URLTest = {*trawlix::makeStartURLEntry("http://" + address + "/", "", "")};
    c.UseProxy = true;
    c.ProxyServer = address;
    c.ProxyDNS = true;
    c.EMail = "webmaster@127.0.0.1"; // servers' logs name who tested them
    c.HTMLReport = true;
    c.ReportDir = std::filesystem::absolute(reportDirectory).lexically_normal().string();

    // Each step runs only if the one before succeeded, so a failed create or write returns false
    // without closing; otherwise closing decides the result.
    if (!db.CreateDataBase() || !db.PutINIDBData())
        return false;
    return db.CloseDataBase();
}

} // namespace examples
