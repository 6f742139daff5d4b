#pragma once
// Small helpers shared by the table procedures of the test database.

#include "trawlix/common/byte_text.h"
#include "trawlix/platform/sql_database.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace trawlix {

// A shared table cursor that must be open: a closed or missing one fails as the engine would.
inline TableCursor &openCursor(const std::unique_ptr<TableCursor> &cursor)
{
    if (!cursor || cursor->isClosed())
        throw DbError(DbErrNotOpen, "Object invalid or no longer set.");
    return *cursor;
}

using bytetext::trimBlanks;

// Moves a run count; counts never wrap.
inline void addToCount(int32_t &count, int64_t by)
{
    count = int32_t(std::clamp<int64_t>(int64_t(count) + by, INT32_MIN, INT32_MAX));
}

// Marks a URL dictionary row as used by this run, so the end-of-run sweep keeps it.
inline void markUrlUsed(SqlDatabase &db, int64_t number)
{
    Statement &mark = db.cached("update LongURL set URLUsed = 1 where LongNumber = ? and "
                                "URLUsed = 0");
    mark.bind(1, number);
    mark.run();
}

} // namespace trawlix
