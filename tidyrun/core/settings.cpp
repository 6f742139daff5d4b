/*
 * Loads and saves the program's settings and its running totals as keys of the INI section
 * "Quillmere". Every call reads the file afresh through IniText. A save starts from the file's
 * current text, sets only its own keys and writes the whole text back. A key that is missing or
 * cannot be parsed takes the default of a fresh StoredSettings, or 0 for plain numbers. Check
 * boxes are stored as "1"/"0", option buttons as "True"/"False" and counts in decimal.
 */
#include "tidyrun/core/settings.h"

#include "tidyrun/core/settings_ini.h"

#include "suite/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tidyrun {

namespace {

const QString Section = QStringLiteral("Quillmere");

// The settings file as it is now; empty when there is none (or it cannot be read).
IniText readIni(const QString &path)
{
    std::string bytes;
    if (!suite::readWholeFile(path, bytes))
        return IniText();
    return IniText(QByteArray::fromStdString(bytes));
}

QString text(const IniText &s, const char *key, const QString &fallback)
{
    return s.value(Section, QLatin1String(key)).value_or(fallback);
}

// The fallback is passed in as "1" or "0", so a missing key parses to it. A value that is not a
// whole number, such as "yes" or "1.0", also gives the fallback. Any other nonzero integer counts
// as checked.
bool checkBox(const IniText &s, const char *key, bool fallback)
{
    bool ok = false;
    const qlonglong v = text(s, key, fallback ? "1" : "0").trimmed().toLongLong(&ok);
    return ok ? v != 0 : fallback;
}

// An option button: "True"/"False", or a number (0 is False).
bool option(const IniText &s, const char *key, bool fallback)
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

// No fallback is taken here: a missing or non-integer value reads as 0, so a slider absent from
// the file loads as 0.
int64_t number(const IniText &s, const char *key)
{
    bool ok = false;
    const qlonglong v = text(s, key, "0").trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString box(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString boolean(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }
QString decimal(int64_t n) { return QString::number(qlonglong(n)); }

void set(IniText &s, const char *key, const QString &value)
{
    s.setValue(Section, QLatin1String(key), value);
}

void writeTotals(IniText &s, const Totals &t)
{
    set(s, "lblf", decimal(t.htmlFiles));
    set(s, "lbli", decimal(t.imageFiles));
    set(s, "lblfd", decimal(t.dumpedHtml));
    set(s, "lblid", decimal(t.dumpedImages));
    set(s, "lblfm", decimal(t.missingHtml));
    set(s, "lblim", decimal(t.missingImages));
    set(s, "lblcpu", decimal(t.cpuSeconds));
}

Totals readTotals(const IniText &s)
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

SettingsStore::SettingsStore(QString iniPath, const suite::SystemCalls *calls) : path_(std::move(iniPath)), calls_(calls)
{
}

QString SettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tidyrun/Tidyrun.ini");
}

// d supplies the fallback for each key, so a field whose key is missing keeps the value a fresh
// StoredSettings has.
StoredSettings SettingsStore::load() const
{
    const IniText s = readIni(path_);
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

// The URL is stored with a trailing slash, so "site" is saved as "site/". Writing the same
// settings again leaves the stored text unchanged.
suite::FileWrite SettingsStore::save(const StoredSettings &v) const
{
    IniText s = readIni(path_);
    set(s, "SHTML", box(v.shtml));
    set(s, "Wav", box(v.wav));
    set(s, "Midi", box(v.mid));
    set(s, "Real Audio", box(v.ra));
    set(s, "Avi", box(v.avi));
    set(s, "Mov", box(v.mov));
    set(s, "Mpeg", box(v.mpg));
    set(s, "Sper1", box(v.sper1));
    set(s, "Sper2", box(v.sper2));
    set(s, "Sper3", box(v.sper3));
    set(s, "HTML Files", decimal(v.sliderHtml));
    set(s, "Images", decimal(v.sliderImages));
    set(s, "Media", decimal(v.sliderMedia));
    set(s, "Dump to Default", boolean(v.dumpToDefault));
    set(s, "Dump to Different", boolean(v.dumpToDifferent));
    set(s, "Do Not Dump Web", box(v.noWeb));
    set(s, "Do Not Dump Media", box(v.noMedia));
    set(s, "Do Not Dump Audio", box(v.noAudio));
    set(s, "Do Not Dump Misc", box(v.noMisc));
    set(s, "User Site URL", withTrailingSlash(v.userSiteUrl));
    set(s, "HTML Folder", v.htmlFolder);
    set(s, "GifJpeg Folder", v.gifJpegFolder);
    set(s, "Dump Folder", v.dumpFolder);
    set(s, "Web Show", box(v.webShow));
    writeTotals(s, v.totals);
    return write(s.text());
}

// Reads only the seven total keys.
Totals SettingsStore::loadTotals() const
{
    return readTotals(readIni(path_));
}

// Only the seven total keys are replaced; the settings keys keep the values the file holds.
suite::FileWrite SettingsStore::saveTotals(const Totals &totals) const
{
    IniText s = readIni(path_);
    writeTotals(s, totals);
    return write(s.text());
}

// Returns the raw stored number, so "2" gives 2 here, where load reads it as true.
int64_t SettingsStore::shtmlValue() const
{
    return number(readIni(path_), "SHTML");
}

suite::FileWrite SettingsStore::write(const QByteArray &text) const
{
    // The folder is made as the first save has always made it.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // The file is written through the SystemCalls the store was built with.
    suite::WriteOptions options;
    options.calls = calls_;
    return suite::writeFileDurably(suite::nativePath(path_), text.toStdString(), options);
}

// An empty URL becomes "/".
QString withTrailingSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

// t is taken by value, so the caller's totals stay unchanged. Each of the seven counts is added
// field by field.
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
