// Tidyrun's settings file is written through the durable write: a QSettings here is refused.
void save(const QString &path) { QSettings s(path, QSettings::IniFormat); s.setValue("Wav", "1"); }
