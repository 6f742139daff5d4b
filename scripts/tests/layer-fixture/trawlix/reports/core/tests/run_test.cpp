// The reports' tests may run a whole link test.
#include "trawlix/engine/tests/engine_fixture.h"
#include "trawlix/reports/core/report_pages.h"
