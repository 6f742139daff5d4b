#pragma once
// The SQL behind every report: the detail selection (one row per tested reference with the
// result of the URL it leads to, or one page-level message), its on-screen form with display
// column names, the two count selections, and the WHERE and ORDER BY texts of a request.
//
// Texts are built from the program's own constant pieces only; every result code reaches the
// database as a bound value, in the order of the "?" placeholders.

#include "trawlix/platform/sql_database.h"
#include "trawlix/reports/core/report_options.h"

#include <string>
#include <vector>

namespace trawlix {

class Prompter;
class TestDatabase;

// A piece of SQL with the values of its placeholders, in order.
struct SqlClause {
    std::string text;
    std::vector<DbValue> params;
};

struct ReportQueries {
    std::string DetailSelectSites;
    std::string DetailSelectMisc;
    std::string CountSelectSites;
    std::string CountSelectMisc;
    SqlClause ReportWhere;
    std::string ReportOrderBy;
};

// The page-file form, or the on-screen form when the request's OnScreenKind is set.
void BuildReportQueries(const ReportRunOptions &options, ReportQueries &q);
void BuildOrderByClause(const ReportRunOptions &options, ReportQueries &q);
void BuildStandardWhereClause(const ReportRunOptions &options, ReportQueries &q);
// Also sets options.CustomHasGood: a chosen code is of the good type.
void BuildCustomWhereClause(ReportRunOptions &options, const CustomCodeTable &codes,
                            ReportQueries &q);

// The WHERE of one result type (2 to 6), and of everything but the good results.
SqlClause whereOfType(const SqlClause &where, int resultType);
SqlClause whereNotGood(const SqlClause &where);

// Misc + WHERE + " union " + Sites + WHERE + ORDER BY; the WHERE values are bound twice.
SqlClause detailSelection(const ReportQueries &q, const SqlClause &where);
// The same without ORDER BY: the base selection of the on-screen report.
SqlClause onScreenSelection(const ReportQueries &q, const SqlClause &where);

// The total reference count of the items that `where` selects. The database must be open.
// Throws DbError; CountReportItems below is the form with the error box.
int32_t countItems(SqlDatabase &db, const ReportQueries &q, const SqlClause &where);

// Counts with the report error box: on failure the box is shown, the database is closed unless
// it was open before the production began (dbWasOpen), and the answer is false.
bool CountReportItems(TestDatabase &tdb, Prompter &prompter, bool dbWasOpen,
                      const ReportQueries &q, const SqlClause &where, int32_t &count);

// One row of a detail selection (page-file form).
struct DetailRow {
    std::string PageURL;
    std::string PageTitle;
    std::string ReferenceType;
    std::string ReferenceURL;
    std::string FullRefURL;
    int32_t RefCount = 0;
    bool FromBase = false;
    bool Tested = false;
    std::string ResultCode;
    int16_t ResultType = 0;
    std::string ResultMessage;
};

// Reads the current row of a stepped detail statement.
DetailRow readDetailRow(const Statement &st);

} // namespace trawlix
