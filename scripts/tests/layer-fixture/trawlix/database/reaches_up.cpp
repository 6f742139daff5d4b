// The database includes nothing of the engine: line 5 is reported.
#include "trawlix/common/byte_text.h"
#include "trawlix/platform/sql_database.h"
#include <QString>
#include "trawlix/engine/text/byte_text.h"
