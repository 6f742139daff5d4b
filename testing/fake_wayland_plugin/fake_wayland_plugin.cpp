// A platform plugin in name only: its metadata lists the keys of Qt's Wayland plugin, so the
// display check finds "a Wayland plugin" where a test puts this folder on Qt's plugin paths. It
// is never meant to be loaded; a program that tried would find no platform in it and stop.

#include <QObject>
#include <QtPlugin>

class FakeWaylandPlatform : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "wayland.json")
};

#include "fake_wayland_plugin.moc"
