#include <string>
#include <QString>
#include "trawlix/common/byte_text.h"
#include "suite/text/url_reading.h"
