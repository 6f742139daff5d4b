#include "tidyrun/core/settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace tidyrun {

namespace {

const char *const Section = "Quillmere";

QString text(const QSettings &s, const char *key, const QString &fallback)
{
    return s.value(QLatin1String(key), fallback).toString();
}

bool checkBox(const QSettings &s, const char *key, bool fallback)
{
    bool ok = false;
    const qlonglong v = text(s, key, fallback ? "1" : "0").trimmed().toLongLong(&ok);
    return ok ? v != 0 : fallback;
}

// An option button: "True"/"False", or a number (0 is False).
bool option(const QSettings &s, const char *key, bool fallback)
{
    const QString v = text(s, key, fallback ? "True" : "False").trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok ? n != 0 : fallback;
}

int64_t number(const QSettings &s, const char *key)
{
    bool ok = false;
    const qlonglong v = text(s, key, "0").trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString box(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString boolean(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }
QString decimal(int64_t n) { return QString::number(qlonglong(n)); }

void writeTotals(QSettings &s, const Totals &t)
{
    s.setValue("lblf", decimal(t.htmlFiles));
    s.setValue("lbli", decimal(t.imageFiles));
    s.setValue("lblfd", decimal(t.dumpedHtml));
    s.setValue("lblid", decimal(t.dumpedImages));
    s.setValue("lblfm", decimal(t.missingHtml));
    s.setValue("lblim", decimal(t.missingImages));
    s.setValue("lblcpu", decimal(t.cpuSeconds));
}

Totals readTotals(const QSettings &s)
{
    Totals t;
    t.htmlFiles = number(s, "lblf");
    t.dumpedHtml = number(s, "lblfd");
    t.missingHtml = number(s, "lblfm");
    t.cpuSeconds = number(s, "lblcpu");
    t.imageFiles = number(s, "lbli");
    t.dumpedImages = number(s, "lblid");
    t.missingImages = number(s, "lblim");
    return t;
}

} // namespace

SettingsStore::SettingsStore(QString iniPath) : path_(std::move(iniPath)) {}

QString SettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tidyrun/Tidyrun.ini");
}

StoredSettings SettingsStore::load() const
{
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Section);
    StoredSettings d; // the defaults
    StoredSettings r;
    r.shtml = checkBox(s, "SHTML", d.shtml);
    r.wav = checkBox(s, "Wav", d.wav);
    r.mid = checkBox(s, "Midi", d.mid);
    r.ra = checkBox(s, "Real Audio", d.ra);
    r.avi = checkBox(s, "Avi", d.avi);
    r.mov = checkBox(s, "Mov", d.mov);
    r.mpg = checkBox(s, "Mpeg", d.mpg);
    r.sper1 = checkBox(s, "Sper1", d.sper1);
    r.sper2 = checkBox(s, "Sper2", d.sper2);
    r.sper3 = checkBox(s, "Sper3", d.sper3);
    r.sliderHtml = number(s, "HTML Files");
    r.sliderImages = number(s, "Images");
    r.sliderMedia = number(s, "Media");
    r.dumpToDefault = option(s, "Dump to Default", d.dumpToDefault);
    r.dumpToDifferent = option(s, "Dump to Different", d.dumpToDifferent);
    r.noWeb = checkBox(s, "Do Not Dump Web", d.noWeb);
    r.noMedia = checkBox(s, "Do Not Dump Media", d.noMedia);
    r.noAudio = checkBox(s, "Do Not Dump Audio", d.noAudio);
    r.noMisc = checkBox(s, "Do Not Dump Misc", d.noMisc);
    r.webShow = checkBox(s, "Web Show", d.webShow);
    r.userSiteUrl = text(s, "User Site URL", d.userSiteUrl);
    r.htmlFolder = text(s, "HTML Folder", d.htmlFolder);
    r.gifJpegFolder = text(s, "GifJpeg Folder", d.gifJpegFolder);
    r.dumpFolder = text(s, "Dump Folder", d.dumpFolder);
    r.totals = readTotals(s);
    return r;
}

bool SettingsStore::save(const StoredSettings &v) const
{
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Section);
    s.setValue("SHTML", box(v.shtml));
    s.setValue("Wav", box(v.wav));
    s.setValue("Midi", box(v.mid));
    s.setValue("Real Audio", box(v.ra));
    s.setValue("Avi", box(v.avi));
    s.setValue("Mov", box(v.mov));
    s.setValue("Mpeg", box(v.mpg));
    s.setValue("Sper1", box(v.sper1));
    s.setValue("Sper2", box(v.sper2));
    s.setValue("Sper3", box(v.sper3));
    s.setValue("HTML Files", decimal(v.sliderHtml));
    s.setValue("Images", decimal(v.sliderImages));
    s.setValue("Media", decimal(v.sliderMedia));
    s.setValue("Dump to Default", boolean(v.dumpToDefault));
    s.setValue("Dump to Different", boolean(v.dumpToDifferent));
    s.setValue("Do Not Dump Web", box(v.noWeb));
    s.setValue("Do Not Dump Media", box(v.noMedia));
    s.setValue("Do Not Dump Audio", box(v.noAudio));
    s.setValue("Do Not Dump Misc", box(v.noMisc));
    s.setValue("User Site URL", withTrailingSlash(v.userSiteUrl));
    s.setValue("HTML Folder", v.htmlFolder);
    s.setValue("GifJpeg Folder", v.gifJpegFolder);
    s.setValue("Dump Folder", v.dumpFolder);
    s.setValue("Web Show", box(v.webShow));
    writeTotals(s, v.totals);
    s.sync();
    return s.status() == QSettings::NoError;
}

Totals SettingsStore::loadTotals() const
{
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Section);
    return readTotals(s);
}

bool SettingsStore::saveTotals(const Totals &totals) const
{
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Section);
    writeTotals(s, totals);
    s.sync();
    return s.status() == QSettings::NoError;
}

int64_t SettingsStore::shtmlValue() const
{
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Section);
    return number(s, "SHTML");
}

QString withTrailingSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

Totals addRun(Totals t, const Totals &run)
{
    t.htmlFiles += run.htmlFiles;
    t.dumpedHtml += run.dumpedHtml;
    t.missingHtml += run.missingHtml;
    t.cpuSeconds += run.cpuSeconds;
    t.imageFiles += run.imageFiles;
    t.dumpedImages += run.dumpedImages;
    t.missingImages += run.missingImages;
    return t;
}

} // namespace tidyrun
