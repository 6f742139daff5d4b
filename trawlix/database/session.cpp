// Opening and closing the test database, the shared table cursors, the whole-table operations
// around a run, and the one error box of every database procedure.

#include "trawlix/database/test_database.h"

namespace trawlix {

// prompter is held by reference and must outlive this object. The defaults give Config usable
// values before GetINIDBData reads the stored ones.
TestDatabase::TestDatabase(Prompter &prompter, std::string dataDirectory)
    : prompter_(prompter), dataDirectory_(std::move(dataDirectory))
{
    SetConfigurationDefaults();
}

// The queue query is released before the connection. A close error is swallowed because a
// destructor has nowhere to report it.
TestDatabase::~TestDatabase()
{
    ToTestListRS.reset();
    if (db_) {
        try {
            db_->close();
        } catch (const DbError &) {
        }
    }
}

// Raises the same code and message the engine gives for an unset object, so guarded procedures
// report a closed database the same way they report engine errors.
SqlDatabase &TestDatabase::openDb()
{
    if (!DBIsOpen())
        throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
    return *db_;
}

// Joins the lines with CRLF and shows them in one critical box under ProgramTitle.
void TestDatabase::box(const std::vector<std::string> &lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    prompter_.tell(ProgramTitle, text, BoxIcon::Critical);
}

// Box order: heading, then the context lines, then "Error code: N" and "Error message: text". For
// example, OpenDataBase shows its heading, "Database: " followed by DBPath, the code and the
// message.
void TestDatabase::dbErrorBox(const std::string &heading, const std::vector<std::string> &context,
                              const DbError &error)
{
    std::vector<std::string> lines{heading};
    lines.insert(lines.end(), context.begin(), context.end());
    lines.push_back("Error code: " + std::to_string(error.code()));
    lines.push_back("Error message: " + std::string(error.what()));
    box(lines);
}

void TestDatabase::showActivity(const std::string &text)
{
    if (activity_)
        activity_->showActivity(text);
}

// A new connection has no open transaction, so the nesting depth restarts at 0. The handlers
// capture this, which is acceptable because db_ is a member and cannot outlive the object.
void TestDatabase::adopt(std::unique_ptr<SqlDatabase> db)
{
    db_ = std::move(db);
    togetherDepth_ = 0;
    db_->setWaitingHandler([this](bool waiting) {
        // An empty text is passed when the wait ends, which clears the activity message.
        showActivity(waiting ? "Waiting for another program to release the test database" : "");
    });
    db_->setWhileWaiting([this] {
        if (activity_)
            activity_->keepPainted();
    });
}

void TestDatabase::closeCursor(std::unique_ptr<TableCursor> &cursor)
{
    if (cursor)
        cursor->close();
}

// Errors from the rollback are swallowed so the close and the pointer restore still happen.
void TestDatabase::closeAfterFailure()
{
    try {
        if (db_ && db_->inTransaction())
            db_->rollback(); // an uncommitted transaction is not kept
    } catch (const DbError &) {
    }
    togetherDepth_ = 0;
    CloseDataBase();
    if (activity_)
        activity_->restoreDefaultPointer();
}

// Does nothing if the database is already open. Opening names every schema table, then adds any
// index that is missing, then flushes. On any DbError the connection is dropped, a box is shown
// and the method returns false.
bool TestDatabase::OpenDataBase()
{
    if (DBIsOpen())
        return true;
    try {
        std::vector<std::string> tables;
        for (const TableDef &table : schema())
            tables.push_back(table.name);
        adopt(SqlDatabase::open(DBPath, tables));
        // A test made before an index was added to its tables gets the index now.
        for (const TableDef &table : schema())
            for (const IndexDef &index : table.indexes)
                db_->createIndex(table.name, index, true);
        db_->flush();
    } catch (const DbError &e) {
        db_.reset();
        dbErrorBox("OpenDataBase: An error occurred while opening the database",
                   {"Database: " + DBPath}, e);
        if (activity_)
            activity_->restoreDefaultPointer();
        return false;
    }
    return true;
}

// Releases the queue query first, then every cursor, and only then closes the connection, so
// nothing refers to the connection once it is gone. If close fails, db_ is still dropped, so
// afterwards the object has no connection either way.
bool TestDatabase::CloseDataBase()
{
    if (!db_)
        return true; // closing a closed database does nothing
    ToTestListRS.reset();
    ToTestListOpen = false;
    for (auto *cursor : {&SiteTableRS, &HostIPTableRS, &ExclusionTableRS, &UniqueURLRS,
                         &LongURLRS, &MiscErrorsRS, &INITableRS})
        cursor->reset();
    // Writes that belong together and were not finished are undone by the close.
    togetherDepth_ = 0;
    try {
        db_->close();
        db_.reset();
    } catch (const DbError &e) {
        db_.reset();
        dbErrorBox("CloseDataBase: An error occurred while closing the database",
                   {"Database: " + DBPath}, e);
        if (activity_)
            activity_->restoreDefaultPointer();
        return false;
    }
    if (activity_)
        activity_->restoreDefaultPointer();
    return true;
}

// Nested calls share one transaction: only the outermost call begins it. For example, open, open,
// close, close begins once and commits at the second close.
void TestDatabase::openWritesTogether()
{
    SqlDatabase &db = openDb();
    if (togetherDepth_ == 0)
        db.beginTransaction();
    ++togetherDepth_;
}

// A close with no matching open does nothing; only the close that brings the depth back to 0
// commits.
void TestDatabase::closeWritesTogether()
{
    if (togetherDepth_ == 0)
        return;
    if (--togetherDepth_ == 0)
        openDb().commit();
}

// Opens the database first if needed, so a run can start a group of writes without a separate
// open.
bool TestDatabase::beginWritesTogether()
{
    if (!DBIsOpen() && !OpenDataBase())
        return false;
    return guarded("An error occurred while storing the results tested so far",
                   [&] { return Lines{"Database: " + DBPath}; }, [&] {
                       openWritesTogether();
                       return true;
                   });
}

bool TestDatabase::endWritesTogether()
{
    return guarded("An error occurred while storing the results of the URL just tested",
                   [&] { return Lines{"Database: " + DBPath}; }, [&] {
                       closeWritesTogether();
                       return true;
                   });
}

// Replaces all seven shared cursors. Any earlier cursor is destroyed by the assignment.
bool TestDatabase::OpenAllTables()
{
    if (!DBIsOpen() && !OpenDataBase())
        return false;
    return guarded(
        "OpenAllTables: An error occurred while opening all of the tables need for a test",
        [] { return Lines{}; },
        [&] {
            SiteTableRS = std::make_unique<TableCursor>(*db_, "SiteTable");
            HostIPTableRS = std::make_unique<TableCursor>(*db_, "HostIPTable");
            ExclusionTableRS = std::make_unique<TableCursor>(*db_, "ExclusionTable");
            UniqueURLRS = std::make_unique<TableCursor>(*db_, "UniqueURL");
            LongURLRS = std::make_unique<TableCursor>(*db_, "LongURL");
            MiscErrorsRS = std::make_unique<TableCursor>(*db_, "MiscErrors");
            INITableRS = std::make_unique<TableCursor>(*db_, "INITable");
            return true;
        });
}

// Drops and recreates six tables, one at a time, and stops at the first failure. INITable is not
// among them, so the test's configuration and INITableRS survive a new setup.
bool TestDatabase::ClearOutTables()
{
    struct Step {
        const char *table;
        bool (TestDatabase::*create)();
        const char *panelName;
        const char *boxName;
    };
    static const Step steps[] = {
        {"SiteTable", &TestDatabase::CreateSiteMapTable, "Site Table", "Site"},
        {"HostIPTable", &TestDatabase::CreateHostIPTable, "Host/IP Table", "HostIP"},
        {"ExclusionTable", &TestDatabase::CreateExclusionTable, "Exclusion Table", "Exclusion"},
        {"UniqueURL", &TestDatabase::CreateUniqueURLTable, "Unique URL Table", "UniqueURL"},
        {"LongURL", &TestDatabase::CreateLongURLTable, "Long URL Table", "CreateLongURLTable"},
        {"MiscErrors", &TestDatabase::CreateMiscErrTable, "Miscellaneous Errors Table",
         "Misc Errors"},
    };
    // Cursors and the queue query over the old tables must not outlive them.
    ToTestListRS.reset();
    ToTestListOpen = false;
    for (auto *cursor : {&SiteTableRS, &HostIPTableRS, &ExclusionTableRS, &UniqueURLRS,
                         &LongURLRS, &MiscErrorsRS})
        cursor->reset();
    for (const auto &step : steps) {
        showActivity(std::string("New Test Setup - deleting ") + step.panelName);
        if (!guarded(
                [&] {
                    return std::string("ClearOutTables: An error occurred while Delete ") +
                           step.boxName + " Table";
                },
                [] { return Lines{}; },
                [&] {
                    openDb();
                    db_->dropTable(step.table);
                    return true;
                }))
            return false;
        showActivity(std::string("New Test Setup - recreating ") + step.panelName);
        // Calls the Create procedure through its member pointer; that procedure shows its own box
        // on failure.
        if (!(this->*step.create)())
            return false;
    }
    return true;
}

namespace {

// The error box shows shown, while run is executed; the two differ only where the engine needs
// other syntax, as with the quoted "1" for ResultType.
struct MaintenanceStatement {
    const char *activity; // empty: none shown
    const char *shown;    // the statement as the program states it
    const char *run;      // the same statement in the engine's dialect
};

} // namespace

// Prepares a retest. Every URL's current result is saved into the Save fields, and every URL is
// set back to type 1 with Retest TRUE, while the used and tested marks of the other tables are
// cleared. The four statements run in order, and the first failure stops the rest.
bool TestDatabase::ResetTablesForRetest()
{
    static const MaintenanceStatement statements[] = {
        {"ReCheck Setup - reset Unique URL Table",
         "update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = [ResultCode], "
         "[SaveMessage] = [ResultMessage], [SaveType] = [ResultType], [ResultType] = \"1\", "
         "[Retest] = TRUE, [NameAnchors] = FALSE",
         "update UniqueURL set [SaveDate] = [LastModDate], [SaveCode] = [ResultCode], "
         "[SaveMessage] = [ResultMessage], [SaveType] = [ResultType], [ResultType] = 1, "
         "[Retest] = TRUE, [NameAnchors] = FALSE"},
        {"ReCheck Setup - reset Long URL Table", "update LongURL set [URLUsed] = FALSE",
         "update LongURL set [URLUsed] = FALSE"},
        {"ReCheck Setup - reset Site Table",
         "update SiteTable set [Tested] = FALSE, [DoTest] = FALSE",
         "update SiteTable set [Tested] = FALSE, [DoTest] = FALSE"},
        {"ReCheck Setup - reset Miscellaneous Errors Table",
         "update MiscErrors set [Tested] = FALSE", "update MiscErrors set [Tested] = FALSE"},
    };
    for (const auto &s : statements) {
        showActivity(s.activity);
        if (!guarded(
                "ResetTablesForRetest: An error occurred while resetting tables for a retest",
                [&] { return Lines{std::string("Query string: ") + s.shown}; },
                [&] {
                    openDb();
                    db_->execute(s.run);
                    return true;
                }))
            return false;
    }
    return true;
}

// Deletes the rows this run never reached: site references neither tested nor marked for testing,
// URLs still of type 1, long URLs not marked used, and untested miscellaneous errors. The
// statements run one by one, and the first failure stops the rest.
bool TestDatabase::FinalCleanUp()
{
    static const char *statements[] = {
        "delete from SiteTable where [Tested] = FALSE and [DoTest] = FALSE",
        "delete from UniqueURL where [ResultType] = 1",
        "delete from LongURL where [URLUsed] = FALSE",
        "delete from MiscErrors where [Tested] = FALSE",
    };
    for (const char *sql : statements) {
        if (!guarded(
                "FinalCleanUp: An error occurred while doing the final cleanup",
                [&] { return Lines{std::string("Query string: ") + sql}; },
                [&] {
                    openDb();
                    db_->execute(sql);
                    return true;
                }))
            return false;
    }
    return true;
}

} // namespace trawlix
