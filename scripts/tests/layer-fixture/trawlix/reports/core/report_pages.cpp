// The reports' core: its own headers and Qt Gui are fine; lines 5 to 8 are reported.
#include "trawlix/reports/core/report_pages.h"
#include "trawlix/database/test_database.h"
#include <QImage>
#include "trawlix/reports/windows/report_selector.h"
#include <QPrinter>
#include <QDialog>
#include "trawlix/engine/link_test_engine.h"
