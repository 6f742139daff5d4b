// The byte-text helpers use the standard library only: lines 3 and 4 are reported.
#include "trawlix/common/other.h"
#include "trawlix/engine/text/url_parse.h"
#include <QString>
#include <string>
