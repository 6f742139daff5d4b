// Every include below is reported.
#include <QWidget>
#include <QtWidgets/QLabel>
#include <QPrinter>
#include "trawlix/shell/main_window.h"
#include "trawlix/reports/report_pages.h"
#include "trawlix/platform/widgets/qt_prompter.h"
#include "../shell/main_window.h"
#  include <qt6/QtWidgets/QDialog>
