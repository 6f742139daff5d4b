// The link queue (one row per distinct reference on a page) and the page problems.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"

#include <algorithm>

namespace trawlix {

namespace {

// Gives the two context lines used in the Site Table error boxes: the page with its title, then
// the reference type and URL.
std::vector<std::string> siteContext(const SiteEntry &e)
{
    return {"PageURL: " + e.PageURL + " Title: " + e.PageTitle,
            "Reference Type: " + e.ReferenceType + " Reference URL: " + e.ReferenceURL};
}

// The page and full arguments are the long-URL table numbers of the page and of the full reference
// URL; type and reference URL are cut to 40 and 255 characters, as NewSiteEntry's lookup cuts
// them, so a stored row can be found again from the text it came from.
void setSiteFields(RowCursor &rs, const SiteEntry &e, int32_t page, int32_t full)
{
    rs.set("PageURLLink", int64_t(page));
    rs.set("PageTitle", storedTitle(e.PageTitle));
    rs.set("ReferenceType", TruncateWithEllipsis(e.ReferenceType, 40));
    rs.set("ReferenceURL", TruncateWithEllipsis(e.ReferenceURL, 255));
    rs.set("FullRefURLLink", int64_t(full));
    rs.set("FromBase", int64_t(e.FromBase));
    rs.set("RefCount", int64_t(e.RefCount));
    rs.set("Tested", int64_t(e.Tested));
    rs.set("DoTest", int64_t(e.DoTest));
}

} // namespace

// Drops the pass held by GetNextURLToTest, so its next call opens a fresh query.
void TestDatabase::resetToTestList()
{
    ToTestListRS.reset();
    ToTestListOpen = false;
}

// Queues one reference found on a page. Both URLs are first turned into long-URL numbers, then a
// row with the same page, reference URL, full URL and type is looked for. A new reference gets its
// own row and counts as left to test; a known one is rewritten and counted either as left again
// or, if already tested, under its stored result.
bool TestDatabase::NewSiteEntry(SiteEntry &entry)
{
    std::string page = entry.PageURL, full = entry.FullRefURL;
    int32_t pageNumber = -1, fullNumber = -1;
    if (!UpdateLongURLTable(page, pageNumber) || !UpdateLongURLTable(full, fullNumber))
        return false;

    bool found = false;
    int32_t rowRefCount = 0;
    bool rowTested = false, rowDoTest = false;
    const bool looked = guarded(
        "NewSiteEntry: An error occurred while setting up new URL in the Site Table",
        [&] {
            auto context = siteContext(entry);
            context.push_back("");
            return context;
        },
        [&] {
            // Texts that differ only in case, or in characters that cannot stand in the query's
            // literal, share one row.
            std::vector<DbValue> params{int64_t(pageNumber)};
            // The page and the full URL together narrow the search to the few rows that can
            // match, however many references the page holds or the URL has.
            std::string sql = "select RecNumber, RefCount, Tested, DoTest from SiteTable "
                              "indexed by PageFullRefIndex where [PageURLLink] = ? and ";
            // The ReferenceURL condition sits between the page and full-URL placeholders, so
            // whatever it puts in params lands after the page number and before the full URL and
            // type, in the order of the ? marks.
            sql += criterionSql("ReferenceURL",
                                {true, TruncateWithEllipsis(MakeSQLSafe(entry.ReferenceURL), 255)},
                                params);
            sql += " and [FullRefURLLink] = ? and [ReferenceType] = ? order by RecNumber limit 1";
            params.emplace_back(int64_t(fullNumber));
            params.emplace_back(TruncateWithEllipsis(entry.ReferenceType, 40));
            // The statement comes from the database's cache and is reset after its step, so the
            // same text can be bound again on a later call.
            Statement &q = db_->cached(sql);
            for (size_t i = 0; i < params.size(); ++i)
                q.bind(int(i + 1), params[i]);
            // The limit means only the lowest RecNumber among matching rows is read.
            if (q.step()) {
                found = true;
                entry.RecNumber = dbInt32(q.column(0));
                rowRefCount = dbInt32(q.column(1));
                rowTested = dbBool(q.column(2));
                rowDoTest = dbBool(q.column(3));
            }
            q.reset();
            return true;
        });
    if (!looked)
        return false;

    // A new reference starts with a count of 1, untested and queued, and adds one to Left.
    if (!found) {
        entry.RefCount = 1;
        entry.Tested = false;
        entry.DoTest = true;
        addToCount(Counts.Left, 1);
        return insertSiteRow(entry, pageNumber, fullNumber);
    }

    // A row still queued or never tested is queued again. A start or redirect reference keeps a
    // count of 1; any other adds one to the stored count, capped so that 2147483647 stays there
    // instead of wrapping.
    if (rowDoTest || !rowTested) {
        const std::string &type = entry.ReferenceType;
        entry.RefCount = (bytetext::equalsIgnoringCase(type, "start") ||
                          bytetext::equalsIgnoringCase(type, "redirect"))
                             ? 1
                             : int32_t(std::min<int64_t>(int64_t(rowRefCount) + 1, INT32_MAX));
        entry.Tested = false;
        entry.DoTest = true;
        addToCount(Counts.Left, 1);
    } else {
        // A row already tested is not tested again: its count grows, it counts as checked, and the
        // result stored for its full URL in the unique-URL table is counted once more under good,
        // skipped, broken, can't or warning.
        entry.RefCount = int32_t(std::min<int64_t>(int64_t(rowRefCount) + 1, INT32_MAX));
        addToCount(Counts.Checked, 1);
        int16_t type = 0;
        if (!QuickCheckUniqueURL(entry.FullRefURL, type))
            return false;
        switch (type) {
        case ResultGood: addToCount(Counts.Good, 1); break;
        case ResultSkipped: addToCount(Counts.Skipped, 1); break;
        case ResultBroken: addToCount(Counts.Broken, 1); break;
        case ResultCant: addToCount(Counts.Cant, 1); break;
        // A warning counts both as a warning and as good.
        case ResultWarning:
            addToCount(Counts.Warnings, 1);
            addToCount(Counts.Good, 1);
            break;
        // Any other result means the row says tested but the unique-URL table has no result for
        // it, which is reported and makes the call return false.
        default:
            return siteTableLogicError(
                {"NewSiteEntry:", "An error occurred while updating an item in the Site Table",
                 "Record was marked tested, but no tested URL was found in Unique URL table!?"},
                entry);
        }
        entry.Tested = true;
        entry.DoTest = false;
    }
    // Both branches for a found row end here, writing the new count and flags over the row
    // numbered entry.RecNumber.
    return updateSiteRow(entry, pageNumber, fullNumber);
}

// Shows the box with the record number, the site context and a zero error code, then closes the
// Site Table cursor and runs the failure cleanup; it returns false every time, so callers can
// return its result directly.
bool TestDatabase::siteTableLogicError(Lines lines, const SiteEntry &entry)
{
    lines.push_back("Record number: " + std::to_string(entry.RecNumber));
    for (auto &l : siteContext(entry))
        lines.push_back(l);
    lines.push_back("Error code: 0");
    lines.push_back("Error message: ");
    box(lines);
    closeCursor(SiteTableRS);
    closeAfterFailure();
    return false;
}

// Tells whether the URL is already in the Site Table as a starting reference still to test. The
// URL is split into its parts and each matching long-URL number is tried; a failed split returns
// false with queued left false.
bool TestDatabase::startingURLQueued(const std::string &url, bool &queued)
{
    queued = false;
    std::string s[5];
    if (!SplitURL("startingURLQueued", url, s[0], s[1], s[2], s[3], s[4]))
        return false;
    return guarded(
        "An error occurred while looking for a starting URL in the Site Table",
        [&] { return Lines{"URL: " + url}; },
        [&] {
            openDb();
            for (int32_t number : findDictionaryRows(s)) {
                Statement q(*db_, "select 1 from SiteTable where [FullRefURLLink] = ? and "
                                  "[ReferenceType] = 'start' and [DoTest] = TRUE limit 1");
                q.bind(1, int64_t(number));
                // Once queued is true, the || skips the step for the remaining numbers.
                queued = queued || q.step();
            }
            return true;
        });
}

// Unlike NewSiteEntry, this adds a row without looking for an existing one and keeps the entry's
// own count and flags.
bool TestDatabase::InsertIntoSiteTable(const SiteEntry &entry)
{
    std::string page = entry.PageURL, full = entry.FullRefURL;
    int32_t pageNumber = -1, fullNumber = -1;
    if (!UpdateLongURLTable(page, pageNumber) || !UpdateLongURLTable(full, fullNumber))
        return false;
    return insertSiteRow(entry, pageNumber, fullNumber);
}

// Shared by NewSiteEntry and InsertIntoSiteTable once both URL numbers are known.
bool TestDatabase::insertSiteRow(const SiteEntry &entry, int32_t pageNumber, int32_t fullNumber)
{
    return guarded(
        "InsertIntoSiteTable: An error occurred while inserting an item in the Site Table",
        [&] { return siteContext(entry); },
        [&] {
            TableCursor &rs = openCursor(SiteTableRS);
            rs.addNew();
            setSiteFields(rs, entry, pageNumber, fullNumber);
            rs.update();
            return true;
        },
        &SiteTableRS);
}

// Writes the entry over the row with its RecNumber; the URLs are turned into numbers first, just
// as for an insert.
bool TestDatabase::UpdateSiteTable(const SiteEntry &entry)
{
    std::string page = entry.PageURL, full = entry.FullRefURL;
    int32_t pageNumber = -1, fullNumber = -1;
    if (!UpdateLongURLTable(page, pageNumber) || !UpdateLongURLTable(full, fullNumber))
        return false;
    return updateSiteRow(entry, pageNumber, fullNumber);
}

bool TestDatabase::updateSiteRow(const SiteEntry &entry, int32_t pageNumber, int32_t fullNumber)
{
    auto context = [&] {
        Lines lines{"Record number: " + std::to_string(entry.RecNumber)};
        for (auto &l : siteContext(entry))
            lines.push_back(l);
        return lines;
    };
    return guarded(
        "UpdateSiteTable:",
        [&] {
            Lines lines{"An error occurred while updating an item in the Site Table"};
            for (auto &l : context())
                lines.push_back(l);
            return lines;
        },
        [&] {
            TableCursor &rs = openCursor(SiteTableRS);
            rs.setIndex("RecNumberIndex");
            // A missing RecNumber is reported as a logic error with its own box, rather than
            // inserted.
            if (!rs.seek({int64_t(entry.RecNumber)}))
                return siteTableLogicError(
                    {"UpdateSiteTable:",
                     "An error occurred while updating an item in the Site Table",
                     "Record was found for test, but no match found for update!?"},
                    entry);
            rs.edit();
            setSiteFields(rs, entry, pageNumber, fullNumber);
            rs.update();
            return true;
        },
        &SiteTableRS);
}

// Hands out the queued rows one per call in RecNumber order: the first call, or one after a pass
// has run out, opens a query over the rows with DoTest set, and later calls move it on. When
// nothing is queued, RecNumber is set to 0 and the call returns true, which is how the caller
// learns that testing is done.
bool TestDatabase::GetNextURLToTest(SiteEntry &entry)
{
    int32_t pageNumber = 0, fullNumber = 0;
    bool empty = false;
    const bool read = guarded(
        "GetNextURLToTest: An error occurred while retrieving next URL from the Site Table",
        [] { return Lines{}; },
        [&] {
            if (ToTestListOpen) {
                // When the held query is gone or cannot move on, the pass is dropped and a new one
                // is opened below within the same call.
                if (!ToTestListRS || ToTestListRS->atEnd() || !ToTestListRS->moveNext())
                    resetToTestList();
            }
            if (!ToTestListOpen) {
                openDb();
                // The pass takes the rows queued now; rows queued during it come in the next pass.
                ToTestListRS = std::make_unique<RecordSet>(
                    *db_, "SiteTable",
                    "select RecNumber from SiteTable where [DoTest] = TRUE "
                    "order by RecNumber");
                ToTestListOpen = true;
                if (!ToTestListRS->hasCurrent()) {
                    resetToTestList();
                    entry.RecNumber = 0;
                    empty = true;
                    return true;
                }
            }
            RecordSet &rs = *ToTestListRS;
            entry.RecNumber = dbInt32(rs.get("RecNumber"));
            pageNumber = dbInt32(rs.get("PageURLLink"));
            fullNumber = dbInt32(rs.get("FullRefURLLink"));
            entry.PageTitle = titleText(rs.get("PageTitle"));
            entry.ReferenceType = dbText(rs.get("ReferenceType"));
            entry.ReferenceURL = dbText(rs.get("ReferenceURL"));
            entry.FromBase = dbBool(rs.get("FromBase"));
            entry.RefCount = dbInt32(rs.get("RefCount"));
            entry.Tested = dbBool(rs.get("Tested"));
            entry.DoTest = dbBool(rs.get("DoTest"));
            return true;
        });
    if (!read)
        return false;
    // The page and full URL texts are filled from their link numbers only after the guard, and not
    // at all when the queue was empty.
    return empty || (UpdateLongURLTable(entry.PageURL, pageNumber) &&
                     UpdateLongURLTable(entry.FullRefURL, fullNumber));
}

// Records a problem found on a page rather than a link to follow: the row is stored as already
// tested with a count of one, its result code is padded by PadResultCode, and a page without a
// title gets a placeholder title.
bool TestDatabase::InsertIntoMiscErr(const std::string &pageURL, const std::string &pageTitle,
                                     const std::string &referenceType,
                                     const std::string &referenceURL,
                                     const std::string &resultCode, int16_t resultType,
                                     const std::string &message)
{
    std::string page = pageURL;
    int32_t number = -1;
    if (!UpdateLongURLTable(page, number))
        return false;
    return guarded(
        "InsertIntoMiscErr: An error occurred while inserting a record into the Miscellaneous "
        "Errors Table",
        [&] {
            return Lines{"Page URL: " + pageURL + " Page Title: " + pageTitle,
                         "Reference Type: " + referenceType + " Reference URL: " + referenceURL};
        },
        [&] {
            TableCursor &rs = openCursor(MiscErrorsRS);
            rs.addNew();
            rs.set("PageURLLink", int64_t(number));
            rs.set("PageTitle", storedTitle(pageTitle.empty() ? std::string(">>Page has no title<<")
                                                              : pageTitle));
            rs.set("ReferenceType", TruncateWithEllipsis(referenceType, 40));
            rs.set("ReferenceURL", TruncateWithEllipsis(referenceURL, 255));
            rs.set("RefCount", int64_t(1));
            rs.set("ResultCode", PadResultCode(resultCode));
            rs.set("ResultType", int64_t(resultType));
            rs.set("ResultMessage", message);
            rs.set("Tested", int64_t(1));
            rs.update();
            return true;
        });
}

// Handles a page that has changed since its last test: every Site and Miscellaneous Errors row
// whose page is one of the URL's long-URL numbers is deleted, so its references and problems are
// gathered anew. The table name is set before each delete so an error box names the table in work.
bool TestDatabase::DoModified(const UniqueURLEntry &entry)
{
    std::string s[5];
    if (!SplitURL("DoModified", entry.URL, s[0], s[1], s[2], s[3], s[4]))
        return false;
    std::string tableWord;
    return guarded(
        [&] {
            return "DoModified: An error occurred while removing an item in the " + tableWord +
                   " Table";
        },
        [&] {
            return Lines{
                "as a result of server response indicating it has changed.", "URL: " + entry.URL,
                "Document Type: " + entry.DocumentType + " Last Tested Date: " + entry.LastModDate};
        },
        [&] {
            openDb();
            for (int32_t number : findDictionaryRows(s)) {
                tableWord = "Site";
                db_->execute("delete from SiteTable where [PageURLLink] = ?", {int64_t(number)});
                tableWord = "Miscellaneous Errors";
                db_->execute("delete from MiscErrors where [PageURLLink] = ?", {int64_t(number)});
            }
            return true;
        });
}

// Handles a page the server reports as unchanged: its references that are neither tested nor
// queued are queued again and added to Left by their counts, and its stored problems are marked
// tested and counted again as warnings, or as broken and checked.
bool TestDatabase::DoNotModified(const UniqueURLEntry &entry)
{
    std::string s[5];
    if (!SplitURL("DoNotModified", entry.URL, s[0], s[1], s[2], s[3], s[4]))
        return false;
    std::string tableWord;
    return guarded(
        [&] {
            return "DoNotModified: An error occurred while updating an item in the " + tableWord +
                   " Table";
        },
        [&] {
            return Lines{"as a result of a '304 Not Modified' server response.",
                         "URL: " + entry.URL, "Document Type: " + entry.DocumentType};
        },
        [&] {
            openDb();
            for (int32_t number : findDictionaryRows(s)) {
                tableWord = "Site";
                RecordSet refs(*db_, "SiteTable",
                               "select RecNumber from SiteTable where [PageURLLink] = ?",
                               {int64_t(number)});
                for (bool more = refs.hasCurrent(); more; more = refs.moveNext()) {
                    // Rows already tested or already queued are left alone, so this call adds each
                    // reference to Left at most once.
                    if (dbBool(refs.get("Tested")) || dbBool(refs.get("DoTest")))
                        continue;
                    refs.edit();
                    refs.set("DoTest", int64_t(1));
                    refs.set("Tested", int64_t(0));
                    refs.update();
                    addToCount(Counts.Left, dbInt32(refs.get("RefCount")));
                }
                tableWord = "Miscellaneous Errors";
                RecordSet problems(*db_, "MiscErrors",
                                   "select rowid from MiscErrors where [PageURLLink] = ?",
                                   {int64_t(number)});
                if (!problems.hasCurrent())
                    return true;
                // The loop starts with more set to true because hasCurrent has just been checked
                // above.
                for (bool more = true; more; more = problems.moveNext()) {
                    problems.edit();
                    problems.set("Tested", int64_t(1));
                    problems.update();
                    if (dbInt16(problems.get("ResultType")) == ResultWarning) {
                        addToCount(Counts.Warnings, 1);
                    } else {
                        addToCount(Counts.Broken, 1);
                        addToCount(Counts.Checked, 1);
                    }
                }
                std::string text;
                int32_t n = number;
                if (!UpdateLongURLTable(text, n))
                    return false;
            }
            return true;
        });
}

} // namespace trawlix
