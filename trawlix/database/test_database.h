#pragma once
// The open test of the link checker: one database file with its seven tables, its table
// cursors, the run counts and the test configuration. The program owns one TestDatabase and
// passes it by reference; every table procedure is a member.
//
// Procedures answer true on success. A failure has been reported through the Prompter in the
// database error box, and (with the exceptions noted) the database has been closed; the caller
// gives up without a box of its own. "Not found" is an output, never a failure.

#include "trawlix/database/progress_counts.h"
#include "trawlix/database/records.h"
#include "trawlix/platform/program_info.h"
#include "trawlix/platform/prompter.h"
#include "trawlix/platform/sql_database.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace trawlix {

// What the database procedures tell the main window: the step in hand (its activity panel) and
// that the busy pointer is no longer wanted.
class ActivityDisplay {
public:
    virtual ~ActivityDisplay() = default;
    virtual void showActivity(const std::string &text) = 0;
    virtual void restoreDefaultPointer() = 0;
    // Called again and again while a statement waits for another program's lock: the windows
    // are kept drawn. Nothing may use the test database from here.
    virtual void keepPainted() {}
};

// A longest URL the dictionary can hold: five slices of 255 characters.
inline constexpr size_t MaxURLLength = 1275;
inline constexpr size_t URLSliceLength = 255;

// One condition on a text column, as a query of the test database states it: equal, or like a
// pattern in which "?" stands for any one character.
struct SqlCriterion {
    bool like = false;
    std::string value;
};

// Text helpers of the URL dictionary.
std::string TruncateWithEllipsis(const std::string &text, size_t size);
// A page's title as the test database stores it: once, in UTF-8 (bytes that are not UTF-8 read
// as Windows-1252), at most 255 characters, cut with "...".
DbValue storedTitle(const std::string &title);
// A stored title in UTF-8. Titles stored as UTF-8 text and titles that older versions stored as
// the page's bytes (one character per byte) both read back right; see storedToBytes.
std::string titleText(const DbValue &stored);
std::string MakeSQLSafe(const std::string &text);
// The condition's text as the program's queries show it (= "x", like "x?y", = " ").
std::string MakeSQLCriterion(const std::string &text, bool blankForEmpty);
SqlCriterion sqlCriterion(const std::string &text, bool blankForEmpty);
// The condition as SQL on a column: "[col] = ?" or "+[col] like ? escape '\'", with its bound
// value appended to params. (The unary plus keeps SQLite from planning the pattern into an index
// range, which would make it prepare the statement again for every new pattern.)
std::string criterionSql(const std::string &column, const SqlCriterion &c,
                         std::vector<DbValue> &params);
// A result code right-aligned in five characters.
std::string PadResultCode(const std::string &code);
std::string PadResultCode(int code);

class TestDatabase {
public:
    // dataDirectory is the per-user folder that holds the databases and reports by default.
    TestDatabase(Prompter &prompter, std::string dataDirectory);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // The per-user folder given at construction.
    const std::string &dataDirectory() const { return dataDirectory_; }

    // Outside parts; each may be left unset (nothing is shown; every URL is a home-site URL).
    void setCountsDisplay(CountsDisplay *display) { countsDisplay_ = display; }
    void setHomeSiteTest(HomeSiteTest *test) { homeSiteTest_ = test; }
    void setActivityDisplay(ActivityDisplay *display) { activity_ = display; }

    // ---- state ----
    std::string DBPath;
    std::string DatabaseDirectory;
    TestConfiguration Config;
    ProgressCounts Counts;
    bool DBIsOpen() const { return db_ && db_->isOpen(); }
    // The open database, for the SQL of the shell and the reports. Null when closed.
    SqlDatabase *TestDB() { return DBIsOpen() ? db_.get() : nullptr; }
    // The lock on the open test's file (null when closed): kept, it keeps the file this
    // program's while the database is closed between steps.
    std::shared_ptr<const int> fileLock() const { return DBIsOpen() ? db_->fileLock() : nullptr; }

    // ---- schema ----
    bool CreateDataBase();
    bool CreateINITable();
    bool CreateHostIPTable();
    bool CreateExclusionTable();
    bool CreateUniqueURLTable();
    bool CreateLongURLTable();
    bool CreateMiscErrTable();
    bool CreateSiteMapTable();
    static const std::vector<TableDef> &schema();

    // ---- session and run maintenance ----
    // Refuses, and leaves as it was, a file that is not a test database or cannot be written;
    // gives a test made before an index was added to the tables that index.
    bool OpenDataBase();
    bool CloseDataBase();
    bool OpenAllTables();
    bool ClearOutTables();
    bool ResetTablesForRetest();
    bool FinalCleanUp();

    // ---- writes that belong together ----
    // Between beginWritesTogether() and endWritesTogether() no commit falls: what is written
    // meanwhile (a tested page's result and the references its scan found) reaches the file
    // whole, with the batch that holds it, or not at all. A failure closes the database, which
    // undoes the unfinished whole; so does a kill or a full disk, after which the file holds
    // what it held before. Pairs may nest; the outermost decides. beginWritesTogether() opens
    // a closed database; both show the error box and close the database on failure (the batch
    // before may fail to commit there, on a full disk).
    bool beginWritesTogether();
    bool endWritesTogether();
    bool writingTogether() const { return togetherDepth_ > 0; }

    // ---- URL dictionary ----
    // number -1: text to number; any other number: number to text.
    bool UpdateLongURLTable(std::string &url, int32_t &number);
    // Cuts url into five slices. A URL longer than 1275 characters shows its box, closes the
    // database and answers false.
    bool SplitURL(const std::string &callerName, const std::string &url, std::string &part1,
                  std::string &part2, std::string &part3, std::string &part4,
                  std::string &part5);

    // ---- unique URL records ----
    bool QuickCheckUniqueURL(const std::string &url, int16_t &resultType);
    bool RetrieveUniqueURL(UniqueURLEntry &entry);
    bool InsertIntoUniqueURL(UniqueURLEntry &entry);
    bool UpdateUniqueURL(UniqueURLEntry &entry);

    // ---- link queue and page bookkeeping ----
    bool NewSiteEntry(SiteEntry &entry);
    bool InsertIntoSiteTable(const SiteEntry &entry);
    bool UpdateSiteTable(const SiteEntry &entry);
    bool GetNextURLToTest(SiteEntry &entry);
    bool InsertIntoMiscErr(const std::string &pageURL, const std::string &pageTitle,
                           const std::string &referenceType, const std::string &referenceURL,
                           const std::string &resultCode, int16_t resultType,
                           const std::string &message);
    bool DoModified(const UniqueURLEntry &entry);
    bool DoNotModified(const UniqueURLEntry &entry);
    // The next GetNextURLToTest runs its query anew.
    void resetToTestList();
    // Whether the starting URL waits in the queue, untested: the run that queued it has not
    // reached it (nor, then, looked its host up).
    bool startingURLQueued(const std::string &url, bool &queued);

    // ---- keyed stores ----
    bool InsertIntoINI(const std::string &key, const std::string &value);
    bool UpdateINI(const std::string &key, const std::string &value);
    bool RetrieveFromINI(const std::string &key, std::string &value);
    bool DeleteFromINI(const std::string &key);
    bool InsertIntoHostIP(const HostIPEntry &entry);
    bool RetrieveFromHostIP(HostIPEntry &entry, bool &found);
    bool UpdateHostIP(const HostIPEntry &entry);
    bool InsertIntoExclusion(const ExclusionEntry &entry);
    // A resumable walk: start with an empty ServiceHost, call until it comes back empty.
    bool ReloadExclusionsToMem(std::unique_ptr<RecordSet> &query, ExclusionEntry &entry);

    // ---- test configuration ----
    void SetConfigurationDefaults();
    bool GetINIDBData();
    bool PutINIDBData();
    bool PutINIBoolean(const std::string &key, bool flag);
    bool GetINIBoolean(const std::string &key, bool &flag);

    // Shows the counts with the elapsed time of the configuration.
    void ShowProgressCounts();

private:
    using Lines = std::vector<std::string>;
    // The one failure path of the table procedures: runs body, which answers the procedure's
    // result or throws DbError. A DbError shows the procedure's box (heading, the lines that
    // context() gives, the error's code and message), closes the cursor when one is given,
    // closes the database and answers false. heading is a text, or a function that gives it
    // when the text depends on how far the body got; it and context are called only after a
    // failure.
    template <typename Heading, typename Context, typename Body>
    bool guarded(const Heading &heading, Context &&context, Body &&body,
                 std::unique_ptr<TableCursor> *cursor = nullptr);

    // The open database; a closed one fails as the engine would.
    SqlDatabase &openDb();
    // The database error box: heading, context lines, then the error's code and message.
    void dbErrorBox(const std::string &heading, const std::vector<std::string> &context,
                    const DbError &error);
    void box(const std::vector<std::string> &lines);
    // Closes the database after a failure, ignoring any further error.
    void closeAfterFailure();
    void closeCursor(std::unique_ptr<TableCursor> &cursor);
    // The unguarded steps of beginWritesTogether() and endWritesTogether(), for procedures
    // whose own writes belong together; they raise DbError.
    void openWritesTogether();
    void closeWritesTogether();
    void showActivity(const std::string &text);
    // Takes the database just opened or made; while one of its statements waits for another
    // program's write lock, the activity panel says so.
    void adopt(std::unique_ptr<SqlDatabase> db);
    bool createTable(const TableDef &def, const std::string &heading, bool withOperation,
                     const std::string &operation);
    bool isHomeSite(const UniqueURLEntry &entry);
    void applyHomeSiteRule(UniqueURLEntry &entry);
    // Dictionary numbers of the rows whose five stored slices, trimmed, equal the slices of a URL.
    std::vector<int32_t> findDictionaryRows(const std::string (&slices)[5]);
    // The link-queue writes once the dictionary numbers of the page and the reference are known.
    bool insertSiteRow(const SiteEntry &entry, int32_t pageNumber, int32_t fullNumber);
    bool updateSiteRow(const SiteEntry &entry, int32_t pageNumber, int32_t fullNumber);
    // The box of a Site Table row that is not as the queue left it: heading and what was
    // wrong, the row's number and fields, error code 0; then the database is closed. Answers
    // false, for the procedure to answer.
    bool siteTableLogicError(Lines lines, const SiteEntry &entry);
    std::string maskedINIValue(const std::string &key, const std::string &value) const;
    bool putINIList(const std::string &countKey, const std::string &prefix, int16_t count,
                    const std::vector<std::string> &list);

    Prompter &prompter_;
    std::string dataDirectory_;
    std::unique_ptr<SqlDatabase> db_;
    CountsDisplay *countsDisplay_ = nullptr;
    HomeSiteTest *homeSiteTest_ = nullptr;
    ActivityDisplay *activity_ = nullptr;

    // The shared table cursors.
    std::unique_ptr<TableCursor> SiteTableRS;
    std::unique_ptr<TableCursor> HostIPTableRS;
    std::unique_ptr<TableCursor> ExclusionTableRS;
    std::unique_ptr<TableCursor> UniqueURLRS;
    std::unique_ptr<TableCursor> LongURLRS;
    std::unique_ptr<TableCursor> MiscErrorsRS;
    std::unique_ptr<TableCursor> INITableRS;

    bool ToTestListOpen = false;
    std::unique_ptr<RecordSet> ToTestListRS;

    // How deep the pairs of writes that belong together are nested; the database's one
    // explicit transaction holds the outermost.
    int togetherDepth_ = 0;
};

template <typename Heading, typename Context, typename Body>
bool TestDatabase::guarded(const Heading &heading, Context &&context, Body &&body,
                           std::unique_ptr<TableCursor> *cursor)
{
    try {
        return body();
    } catch (const DbError &e) {
        if constexpr (std::is_invocable_v<const Heading &>)
            dbErrorBox(heading(), context(), e);
        else
            dbErrorBox(std::string(heading), context(), e);
        if (cursor)
            closeCursor(*cursor);
        closeAfterFailure();
        return false;
    }
}

} // namespace trawlix
