// The shell is not core.
#include <QMainWindow>
#include "trawlix/reports/report_pages.h"
