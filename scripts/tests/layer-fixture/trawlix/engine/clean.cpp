// Includes a core library may have: none of them is reported.
#include "trawlix/engine/link_test_engine.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/prompter.h"
#include "testing/qt_app.h"
#include "text/url_parse.h"
#include <QTcpSocket>
#include <QtCore/QObject>
#include <vector>
