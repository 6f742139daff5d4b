// The text modules use the standard library and the byte-text helpers only.
#include "trawlix/engine/text/url_parse.h"
#include "trawlix/common/byte_text.h"
#include <vector>
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/database/records.h"
#include <QByteArray>
