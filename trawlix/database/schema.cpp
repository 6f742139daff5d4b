// The seven tables of a test database and the procedures that create them.

#include "trawlix/database/test_database.h"

namespace trawlix {

namespace {

// Builds a text column of at most size characters. allowEmpty defaults to true, so only the
// columns that pass false, such as ItemKey and ServiceHost, differ.
ColumnDef text(const char *name, int size, bool allowEmpty = true)
{
    return {name, ColumnType::Text, size, allowEmpty};
}
// Non-text columns carry a size of 0.
ColumnDef col(const char *name, ColumnType type) { return {name, type, 0, true}; }

// Builds the seven table definitions as {name, columns, indexes}, with each index given as {name,
// columns, flag}. The flag is true only for ItemKeyIndex, UniqueURLIndex, LongNumberIndex and
// RecNumberIndex, each of which covers a single key column. ClearOutTables and the Create
// procedures find a definition by its table name, so renaming a table here also changes what they
// look up.
std::vector<TableDef> makeSchema()
{
    using T = ColumnType;
    std::vector<TableDef> tables;
    // One row per configuration key; ItemKey is the key name, such as "Retries" or "URLTest0".
    tables.push_back({"INITable",
                      {text("ItemKey", 40, false), text("ItemValue", 255)},
                      {{"ItemKeyIndex", {"ItemKey"}, true}}});
    tables.push_back({"HostIPTable",
                      {text("HostName", 80), text("HostIP", 15), text("HostPort", 6),
                       text("HostSpecial", 10), text("WinSockStat", 6, false),
                       text("WinSockMsg", 80), col("NoResponse", T::Boolean)},
                      {{"HostNameIndex", {"HostName", "HostPort"}, false},
                       {"HostIPIndex", {"HostIP", "HostPort"}, false}}});
    tables.push_back({"ExclusionTable",
                      {text("ServiceHost", 255, false), col("ExclusionLink", T::Long),
                       col("FromRobot", T::Boolean)},
                      {{"ServiceHostIndex", {"ServiceHost"}, false}}});
    // URLs are held as Long links rather than as text, and the path is split over five
    // 255-character columns.
    tables.push_back(
        {"UniqueURL",
         {col("URLLink", T::Long),       text("ParsedService", 15, false),
          text("ParsedHost", 80),        text("ParsedIP", 15),
          text("ParsedPort", 6),         text("ParsedPath1", 255),
          text("ParsedPath2", 255),      text("ParsedPath3", 255),
          text("ParsedPath4", 255),      text("ParsedPath5", 255),
          text("ParsedFile", 255),       text("ParsedName", 80),
          text("DocumentType", 30),      col("DocumentSize", T::Double),
          col("HomeSite", T::Boolean),   col("NameAnchors", T::Boolean),
          text("UserID", 80),            text("Password", 80),
          text("LastModDate", 80),       text("ResultCode", 5),
          col("ResultType", T::Single),  text("ResultMessage", 255),
          text("SaveDate", 80),          text("SaveCode", 5),
          col("SaveType", T::Single),    text("SaveMessage", 255),
          col("Retest", T::Boolean)},
         {{"UniqueURLIndex", {"URLLink"}, true}}});
    // A URL split over five 255-character parts, which allows up to 1275 characters. LongNumber is
    // assigned by the engine, markUrlUsed sets URLUsed for rows the run touched, and FinalCleanUp
    // deletes the rows still FALSE.
    tables.push_back({"LongURL",
                      {col("LongNumber", T::AutoNumber), text("URLPart1", 255),
                       text("URLPart2", 255), text("URLPart3", 255), text("URLPart4", 255),
                       text("URLPart5", 255), col("URLUsed", T::Boolean)},
                      {{"LongNumberIndex", {"LongNumber"}, true},
                       {"LongURLIndex",
                        {"URLPart1", "URLPart2", "URLPart3", "URLPart4", "URLPart5"},
                        false}}});
    tables.push_back({"MiscErrors",
                      {col("PageURLLink", T::Long), text("PageTitle", 255),
                       text("ReferenceType", 40), text("ReferenceURL", 255),
                       col("RefCount", T::Single), text("ResultCode", 5, false),
                       col("ResultType", T::Single), text("ResultMessage", 255, false),
                       col("Tested", T::Boolean)},
                      {{"ErrorURLIndex", {"PageURLLink"}, false}}});
    // Each row is one reference found on a page. Tested and DoTest decide which rows FinalCleanUp
    // keeps.
    tables.push_back({"SiteTable",
                      {col("RecNumber", T::AutoNumber), col("PageURLLink", T::Long),
                       text("PageTitle", 255), text("ReferenceType", 40),
                       text("ReferenceURL", 255), col("FullRefURLLink", T::Long),
                       col("FromBase", T::Boolean), col("RefCount", T::Single),
                       col("Tested", T::Boolean), col("DoTest", T::Boolean)},
                      {{"RecNumberIndex", {"RecNumber"}, true},
                       {"PageURLIndex", {"PageURLLink"}, false},
                       {"ReferenceURLIndex", {"ReferenceURL"}, false},
                       {"FullRefURLIndex", {"FullRefURLLink"}, false},
                       // Finds a page's reference to one URL without visiting the page's
                       // other references (NewSiteEntry).
                       {"PageFullRefIndex", {"PageURLLink", "FullRefURLLink"}, false}}});
    return tables;
}

// Searches the schema linearly by name. A name that is not in the schema yields the first table,
// INITable, and does not fail.
const TableDef &tableNamed(const char *name)
{
    for (const auto &t : TestDatabase::schema())
        if (t.name == name)
            return t;
    return TestDatabase::schema().front();
}

} // namespace

// Built on the first call and shared by every later call and every TestDatabase.
const std::vector<TableDef> &TestDatabase::schema()
{
    static const std::vector<TableDef> tables = makeSchema();
    return tables;
}

// Shared by the seven Create procedures. With withOperation set, the error context gains an
// "Operation: " line naming operation; otherwise the context is empty.
bool TestDatabase::createTable(const TableDef &def, const std::string &heading,
                               bool withOperation, const std::string &operation)
{
    return guarded(
        heading, [&] { return withOperation ? Lines{"Operation: " + operation} : Lines{}; },
        [&] {
            // One table is made whole or not at all (a failure closes the database, which
            // undoes it).
            openWritesTogether();
            // When an outer openWritesTogether is already active, only the depth rises, so the
            // commit waits for that outer close.
            db_->createTable(def);
            closeWritesTogether();
            return true;
        });
}

bool TestDatabase::CreateINITable()
{
    return createTable(tableNamed("INITable"),
                       "CreateINITable: An error occurred while attempting to create the INI "
                       "table",
                       false, "");
}

bool TestDatabase::CreateHostIPTable()
{
    // The definition is appended to the database as the last step, so that is where a failure
    // to make the table shows.
    return createTable(tableNamed("HostIPTable"),
                       "CreateHostIPTable: An error occurred while attempting to create the "
                       "Table ",
                       true, "Appending indexes ");
}

bool TestDatabase::CreateExclusionTable()
{
    return createTable(tableNamed("ExclusionTable"),
                       "CreateExclusionTable: An error occurred while attempting to create the "
                       "Exclusion table",
                       false, "");
}

bool TestDatabase::CreateUniqueURLTable()
{
    return createTable(tableNamed("UniqueURL"),
                       "CreateUniqueURLTable: An error occurred while attempting to create the "
                       "table",
                       true, "Creating table UniqueURL");
}

bool TestDatabase::CreateLongURLTable()
{
    return createTable(tableNamed("LongURL"),
                       "CreateLongURLTable: An error occurred while attempting to create the "
                       "table",
                       true, "Creating table LongURL");
}

bool TestDatabase::CreateMiscErrTable()
{
    return createTable(tableNamed("MiscErrors"),
                       "CreateMiscErrTable: An error occurred while attempting to create the "
                       "table",
                       true, "Creating table MiscErrors");
}

bool TestDatabase::CreateSiteMapTable()
{
    return createTable(tableNamed("SiteTable"),
                       "CreateSiteMapTable: An error occurred while attempting to create the "
                       "table",
                       true, "Creating table SiteTable");
}

// Creates a new database file at DBPath and then creates the tables in a fixed order. Because of
// &&, the first failure stops the remaining steps, and the method returns false with the earlier
// tables left in place.
bool TestDatabase::CreateDataBase()
{
    const bool created = guarded(
        "CreateDataBase: An error occurred while attempting to create the database for the test",
        [] { return Lines{"Operation: Creating database"}; },
        [&] {
            // The previous connection is released before a new file is made, so no cursor can keep
            // using it.
            db_.reset();
            adopt(SqlDatabase::create(DBPath));
            return true;
        });
    return created && CreateINITable() && CreateHostIPTable() && CreateExclusionTable() &&
           CreateUniqueURLTable() && CreateLongURLTable() && CreateMiscErrTable() &&
           CreateSiteMapTable();
}

} // namespace trawlix
