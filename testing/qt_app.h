#pragma once
// The application object that Qt's event loop, sockets and timers need in a test program.

class QCoreApplication;

namespace wst {

// Answers the program's application object, creating a QCoreApplication when there is none yet
// (a widget test that made a QApplication first keeps its own). It lives until the program ends.
QCoreApplication &ensureCoreApplication();

} // namespace wst
