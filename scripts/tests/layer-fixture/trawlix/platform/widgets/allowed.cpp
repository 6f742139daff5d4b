// The widgets part of the platform is not core.
#include <QWidget>
