#include "quorrel/links/core/engine.h"
#include "quorrel/links/windows/results_view.h"
#include <QMainWindow>
