// The database includes nothing of the engine nor of the reports: lines 5 and 6 are reported.
#include "trawlix/common/byte_text.h"
#include "trawlix/platform/sql_database.h"
#include <QString>
#include "trawlix/engine/text/byte_text.h"
#include "trawlix/reports/core/report_pages.h"
