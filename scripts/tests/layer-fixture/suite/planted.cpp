#include <QFile>
#include "quorrel/core/page_repair.h"
#include "suite/text/url_reading.h"
