#pragma once
// The error of a database connection as DbError. An I/O error caused by a full disk, a full
// quota or the file-size limit is raised as the full disk that it is ("database or disk is
// full"); one with another known system error number names that reason after SQLite's words;
// one without a known number is judged by the free space and the file-size limit.

#include "trawlix/platform/sql_database.h"

struct sqlite3;

namespace trawlix {

// The error of a connection (of the code alone when handle is null).
DbError errorOf(sqlite3 *handle, int code);

} // namespace trawlix
