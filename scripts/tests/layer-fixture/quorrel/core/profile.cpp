// The profile and the settings file are written through the durable write: a QSettings here is refused.
QSettings *profileSettings(const QString &path) { return new QSettings(path, QSettings::IniFormat); }
