#pragma once
// Tidyrun's settings: what the options window stores per user (INI file in the user's config
// folder, application "Tidyrun", section "Quillmere"), the running totals, and the settings a
// run reads. A save writes the whole file anew beside the old one and puts it in place
// (suite/durable_write.h): a failed save says why, and the old file stays as it was.

#include "tidyrun/core/file_kinds.h"
#include "suite/durable_write.h"

#include <QString>

#include <cstdint>

namespace tidyrun {

// The seven running totals of the Performance tab, summed over all runs.
struct Totals {
    int64_t htmlFiles = 0;     // lblf
    int64_t dumpedHtml = 0;    // lblfd
    int64_t missingHtml = 0;   // lblfm
    int64_t cpuSeconds = 0;    // lblcpu
    int64_t imageFiles = 0;    // lbli
    int64_t dumpedImages = 0;  // lblid
    int64_t missingImages = 0; // lblim
};

// Every stored value, with the value a missing key reads as.
struct StoredSettings {
    bool shtml = false;
    bool wav = false, mid = false, ra = false, avi = false, mov = false, mpg = false;
    bool sper1 = false, sper2 = false, sper3 = false;
    int64_t sliderHtml = 0, sliderImages = 0, sliderMedia = 0;
    bool dumpToDefault = false, dumpToDifferent = true;
    bool noWeb = false, noMedia = false, noAudio = false, noMisc = false;
    bool webShow = true;
    QString userSiteUrl = QStringLiteral("http://www.example.com/");
    QString htmlFolder = QStringLiteral(" "), gifJpegFolder = QStringLiteral(" "),
            dumpFolder = QStringLiteral(" ");
    Totals totals;
};

// What a run reads of the options.
struct RunSettings {
    TypeFlags types;
    bool dumpToDefault = false;
    bool dontDumpWeb = false, dontDumpMedia = false, dontDumpAudio = false, dontDumpImages = false;
    bool webShow = true;
    QString baseUrl;
};

// The settings file. Check boxes are stored as "0"/"1", option buttons as "True"/"False",
// numbers as decimal text.
class SettingsStore {
public:
    // calls: the system calls of the saves (tests make them fail); null for the real ones.
    explicit SettingsStore(QString iniPath, const suite::SystemCalls *calls = nullptr);
    // <config folder>/Tidyrun/Tidyrun.ini
    static QString defaultPath();

    const QString &path() const { return path_; }
    StoredSettings load() const;
    // Writes every key (`User Site URL` gets a "/" behind it when it has none); the file's other
    // lines stay.
    suite::FileWrite save(const StoredSettings &settings) const;
    Totals loadTotals() const;
    suite::FileWrite saveTotals(const Totals &totals) const;
    // The `SHTML` key as a number (the start-up reads it first).
    int64_t shtmlValue() const;

private:
    suite::FileWrite write(const QByteArray &text) const;

    QString path_;
    const suite::SystemCalls *calls_;
};

// "/" appended when the text does not end in one.
QString withTrailingSlash(const QString &url);
Totals addRun(Totals totals, const Totals &run);

} // namespace tidyrun
