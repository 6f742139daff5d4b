#include "tidyrun/core/scan.h"
#include "tidyrun/windows/main_window.h"
