// One record per distinct URL: its parts, its result, the saved result of the previous run.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"
#include "trawlix/common/result_texts.h"

namespace trawlix {

namespace {

// Three lines naming the URL and its parsed parts. They serve as guarded's detail lines for insert
// and update failures, and are appended to UpdateUniqueURL's missing-record box.
std::vector<std::string> partLines(const UniqueURLEntry &e)
{
    return {"URL: " + e.URL + " Service: " + e.ParsedService,
            "Host: " + e.ParsedHost + " IP: " + e.ParsedIP,
            "Path: " + e.ParsedPath + " File: " + e.ParsedFile + " Name Anchor: " + e.ParsedName};
}

// The path is stored across these five columns in the slices SplitURL makes. RetrieveUniqueURL
// joins them back, and the restore query in UpdateUniqueURL compares each one.
const char *const pathColumns[5] = {"ParsedPath1", "ParsedPath2", "ParsedPath3", "ParsedPath4",
                                    "ParsedPath5"};

// Writes the parts and the result of a record; the number and the saved result are the callers'.
void writeRecord(RowCursor &rs, const UniqueURLEntry &e, const std::string (&path)[5])
{
    rs.set("ParsedService", e.ParsedService);
    rs.set("ParsedHost", e.ParsedHost);
    rs.set("ParsedIP", e.ParsedIP);
    rs.set("ParsedPort", e.ParsedPort);
    // path must hold SplitURL's five slices of entry.ParsedPath, because the entry's own
    // ParsedPath is not written.
    for (int i = 0; i < 5; ++i)
        rs.set(pathColumns[i], path[i]);
    rs.set("ParsedFile", e.ParsedFile);
    rs.set("ParsedName", e.ParsedName);
    rs.set("DocumentType", e.DocumentType);
    // Integer and flag fields are widened to int64_t before being set.
    rs.set("DocumentSize", int64_t(e.DocumentSize));
    rs.set("HomeSite", int64_t(e.HomeSite));
    rs.set("NameAnchors", int64_t(e.NameAnchors));
    rs.set("UserID", e.UserID);
    rs.set("Password", e.Password);
    rs.set("LastModDate", e.LastModDate);
    rs.set("ResultCode", e.ResultCode);
    rs.set("ResultType", int64_t(e.ResultType));
    rs.set("ResultMessage", e.ResultMessage);
}

// Whether the row holds a result saved from the previous run that a "304 Not Modified" can give
// back. A URL with none (first met in this run, or still untested when the previous run ended)
// keeps the 304 as a result of its own: a restore would leave it with no result (type 0, which
// every look-up takes for a URL not yet stored, so the next one would add it a second time) or
// to be tested again after its test.
bool hasSavedResult(const RowCursor &rs)
{
    return dbInt16(rs.get("SaveType")) > ResultToTest;
}

} // namespace

bool TestDatabase::isHomeSite(const UniqueURLEntry &e)
{
    // With no home-site test, every URL counts as the home site, so the skip rule in
    // applyHomeSiteRule never fires.
    return !homeSiteTest_ ||
           homeSiteTest_->IsHomeSiteURL(e.ParsedService, e.ParsedHost, e.ParsedIP, e.ParsedPort,
                                        e.ParsedPath);
}

void TestDatabase::applyHomeSiteRule(UniqueURLEntry &entry)
{
    entry.HomeSite = isHomeSite(entry);
    // Only a URL that has no result yet is skipped. One already tested keeps its result even when
    // it lies outside the home site.
    if (Config.HomeSite && !entry.HomeSite &&
        (entry.ResultType == ResultNone || entry.ResultType == ResultToTest)) {
        // The code is already five characters wide, the width PadResultCode gives.
        entry.ResultCode = " 2007";
        entry.ResultType = ResultSkipped;
        entry.ResultMessage = ResultTexts::NotHomeSite;
    }
}

void TestDatabase::ShowProgressCounts()
{
    // With no display attached, the counts are still kept but not shown.
    if (countsDisplay_)
        countsDisplay_->ShowProgressCounts(Counts, Config.Hours, Config.Minutes);
}

bool TestDatabase::QuickCheckUniqueURL(const std::string &url, int16_t &resultType)
{
    std::string text = url;
    int32_t number = -1;
    // number -1 makes UpdateLongURLTable find the text or add it, so even a check of an unknown
    // URL stores its text in the dictionary.
    if (!UpdateLongURLTable(text, number))
        return false;
    return guarded(
        "QuickCheckUniqueURL: An error occurred while checking a URL from the Unique "
        "URL Table",
        [] { return Lines{}; },
        [&] {
            TableCursor &rs = openCursor(UniqueURLRS);
            rs.setIndex("UniqueURLIndex");
            // A URL with no UniqueURL row reports type 0, the value callers take for a URL not yet
            // stored.
            resultType = rs.seek({int64_t(number)}) ? dbInt16(rs.get("ResultType")) : int16_t(0);
            return true;
        });
}

bool TestDatabase::RetrieveUniqueURL(UniqueURLEntry &entry)
{
    std::string text = entry.URL;
    int32_t number = -1;
    if (!UpdateLongURLTable(text, number))
        return false;
    return guarded(
        "RetrieveUniqueURL: An error occurred while retrieving a URL from the Unique "
        "URL Table",
        [&] { return Lines{"URL: " + entry.URL}; },
        [&] {
            TableCursor &rs = openCursor(UniqueURLRS);
            rs.setIndex("UniqueURLIndex");
            if (!rs.seek({int64_t(number)})) {
                // Only ResultType is set when the record is missing; every other field keeps what
                // the caller passed in.
                entry.ResultType = 0;
                return true;
            }
            entry.ParsedService = dbText(rs.get("ParsedService"));
            entry.ParsedHost = dbText(rs.get("ParsedHost"));
            entry.ParsedIP = dbText(rs.get("ParsedIP"));
            entry.ParsedPort = dbText(rs.get("ParsedPort"));
            entry.ParsedPath.clear();
            for (const char *c : pathColumns)
                entry.ParsedPath += trimBlanks(dbText(rs.get(c)));
            entry.ParsedFile = dbText(rs.get("ParsedFile"));
            entry.ParsedName = dbText(rs.get("ParsedName"));
            entry.DocumentType = dbText(rs.get("DocumentType"));
            entry.DocumentSize = dbInt32(rs.get("DocumentSize"));
            entry.NameAnchors = dbBool(rs.get("NameAnchors"));
            entry.HomeSite = dbBool(rs.get("HomeSite"));
            entry.UserID = dbText(rs.get("UserID"));
            entry.Password = dbText(rs.get("Password"));
            entry.LastModDate = dbText(rs.get("LastModDate"));
            entry.ResultCode = dbText(rs.get("ResultCode"));
            entry.ResultType = dbInt16(rs.get("ResultType"));
            entry.ResultMessage = dbText(rs.get("ResultMessage"));
            entry.Retest = dbBool(rs.get("Retest"));
            return true;
        });
}

bool TestDatabase::InsertIntoUniqueURL(UniqueURLEntry &entry)
{
    // Runs first, so a URL outside the home site is stored already marked as skipped.
    applyHomeSiteRule(entry);
    std::string path[5];
    // An overlong path is refused here, before the dictionary or the table is touched.
    if (!SplitURL("InsertIntoUniqueURL", entry.ParsedPath, path[0], path[1], path[2], path[3],
                  path[4]))
        return false;
    std::string text = entry.URL;
    int32_t number = -1;
    if (!UpdateLongURLTable(text, number))
        return false;
    // Stored codes are right-aligned to five characters, for example 304 becomes "  304".
    entry.ResultCode = PadResultCode(entry.ResultCode);
    // A URL added without a result waits to be tested; a skipped one stays skipped.
    if (entry.ResultType == ResultNone)
        entry.ResultType = ResultToTest;
    if (!guarded(
            "InsertIntoUniqueURL: An error occurred while inserting an item in the Unique URL "
            "Table",
            [&] { return partLines(entry); },
            [&] {
                TableCursor &rs = openCursor(UniqueURLRS);
                rs.addNew();
                rs.set("URLLink", int64_t(number));
                writeRecord(rs, entry, path);
                rs.set("SaveDate", entry.SaveDate);
                rs.set("SaveCode", entry.SaveCode);
                rs.set("SaveType", int64_t(entry.SaveType));
                rs.set("SaveMessage", entry.SaveMessage);
                // A new record is never awaiting a recheck.
                rs.set("Retest", int64_t(0));
                rs.update();
                return true;
            }))
        return false;
    // Counted only after the row is written, so a failed insert leaves the counts as they were.
    addToCount(Counts.Unique, 1);
    ShowProgressCounts();
    return true;
}

bool TestDatabase::UpdateUniqueURL(UniqueURLEntry &entry)
{
    std::string text = entry.URL;
    int32_t number = -1;
    if (!UpdateLongURLTable(text, number))
        return false;
    const std::string heading =
        "UpdateUniqueURL: An error occurred while updating an item in the Unique URL Table";
    bool unchanged = false;
    if (!guarded(
            heading, [&] { return partLines(entry); },
            [&] {
                TableCursor &rs = openCursor(UniqueURLRS);
                rs.setIndex("UniqueURLIndex");
                // Callers update a URL they stored earlier, so a missing row is a logic error. It
                // gets its own box, and the database is closed.
                if (!rs.seek({int64_t(number)})) {
                    std::vector<std::string> lines{
                        "Update UniqueURLTable:",
                        "An error occurred while updating an item in the unique URL Table",
                        "Record was found for test, but no match found for update!?"};
                    for (auto &l : partLines(entry))
                        lines.push_back(l);
                    box(lines);
                    closeAfterFailure();
                    return false;
                }
                applyHomeSiteRule(entry);
                // The comparison is on the padded text, so only "  304" qualifies. A 304 for a URL
                // without a saved result falls through and is written as a result of its own.
                unchanged = entry.ResultCode == "  304" && hasSavedResult(rs);
                std::string path[5];
                // The path is split only when the parts are rewritten; in the restore case path
                // stays empty here.
                if (!unchanged && !SplitURL("UpdateUniqueURL", entry.ParsedPath, path[0], path[1],
                                            path[2], path[3], path[4]))
                    return false;
                // Brackets the edit and the used mark so they reach the file together; a failure
                // between them undoes both.
                openWritesTogether();
                rs.edit();
                if (!unchanged) {
                    entry.ResultCode = PadResultCode(entry.ResultCode);
                    writeRecord(rs, entry, path);
                } else {
                    // The parsed parts stay as stored; only the result fields are copied back from
                    // the Save columns.
                    rs.set("LastModDate", rs.get("SaveDate"));
                    rs.set("ResultCode", rs.get("SaveCode"));
                    rs.set("ResultMessage", rs.get("SaveMessage"));
                    rs.set("ResultType", rs.get("SaveType"));
                    rs.set("NameAnchors", int64_t(1));
                }
                // A record awaiting recheck is counted as unique again when it gets its result.
                // Its mark is cleared, so it is counted only once.
                if (dbBool(rs.get("Retest"))) {
                    addToCount(Counts.Unique, 1);
                    rs.set("Retest", int64_t(0));
                }
                rs.update();
                // A URL whose record the run writes or restores is used by the run, even when
                // the run only ever looked it up by its text (a document reached through its
                // name anchors, an anchor no page links to): its row must outlive the sweep.
                markUrlUsed(*db_, number);
                closeWritesTogether();
                return true;
            }))
        return false;
    // Only a restored 304 needs the second pass below.
    if (!unchanged)
        return true;

    // The other URL texts of the same document that still await their recheck get their saved
    // result back as well; so do the document's name anchors (rows with a name, when the
    // record has none): the document is not scanned again, so its anchors are not found again.
    std::string path[5];
    // Split again, because the first pass skipped splitting when restoring.
    if (!SplitURL("UpdateUniqueURL", entry.ParsedPath, path[0], path[1], path[2], path[3],
                  path[4]))
        return false;
    if (!guarded(
            heading, [&] { return partLines(entry); },
            [&] {
                // Service, host, IP and port must match exactly. Path slices and file go through
                // sqlCriterion and may become like patterns, so the rows found are checked again
                // exactly below.
                std::vector<DbValue> params{entry.ParsedService, entry.ParsedHost, entry.ParsedIP,
                                            entry.ParsedPort};
                std::string sql = "select rowid from UniqueURL where [ParsedService] = ? and "
                                  "[ParsedHost] = ? and [ParsedIP] = ? and [ParsedPort] = ?";
                for (int i = 0; i < 5; ++i)
                    sql += " and " +
                           criterionSql(pathColumns[i], sqlCriterion(path[i], false), params);
                sql += " and " +
                       criterionSql("ParsedFile", sqlCriterion(entry.ParsedFile, false), params);
                // Limits the search to rows still waiting for a result: those marked for recheck
                // or with no result code.
                sql += " and ([Retest] = TRUE or [ResultCode] is null or [ResultCode] = '')";
                RecordSet rows(*db_, "UniqueURL", sql, params);
                // An empty set has no current row, so the body never runs. continue still advances
                // through moveNext.
                for (bool more = !rows.isEmpty() && rows.hasCurrent(); more;
                     more = rows.moveNext()) {
                    // The criteria trim blanks and turn unsafe characters into wildcards, so this
                    // exact comparison drops rows they matched only loosely. When the record has
                    // no name, rows with any name match, which takes in the document's name
                    // anchors.
                    bool same = dbText(rows.get("ParsedFile")) == entry.ParsedFile &&
                                (entry.ParsedName.empty() ||
                                 dbText(rows.get("ParsedName")) == entry.ParsedName);
                    for (int i = 0; i < 5 && same; ++i)
                        same = dbText(rows.get(pathColumns[i])) == path[i];
                    if (!same)
                        continue;
                    if (dbBool(rows.get("Retest")))
                        addToCount(Counts.Unique, 1);
                    rows.edit();
                    rows.set("LastModDate", rows.get("SaveDate"));
                    // SaveCode is padded to five characters, as every written ResultCode is.
                    rows.set("ResultCode", PadResultCode(dbText(rows.get("SaveCode"))));
                    rows.set("ResultMessage", rows.get("SaveMessage"));
                    rows.set("ResultType", rows.get("SaveType"));
                    rows.set("NameAnchors", int64_t(1));
                    rows.set("Retest", int64_t(0));
                    rows.update();
                    // As with the main record, each restored row's URL is marked used so it
                    // survives the sweep.
                    markUrlUsed(*db_, dbInt(rows.get("URLLink")));
                }
                return true;
            }))
        return false;
    return true;
}

} // namespace trawlix
