#pragma once
// The program's private profile file "QUORREL.INI" (in the user's config folder): one section per
// concern (Settings, Font, FileSel, XportSel, Repair, Screen, Recent File List), written as plain
// "[Section]" and "key=value" lines with names and values as they stand. Every write goes to disk
// at once, so the file always holds the last change.

#include "quorrel/core/prompter.h"

#include <QRect>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QSettings;

namespace quorrel {

class Profile {
public:
    // The file at path; the default is QUORREL.INI in the quorrel folder of the XDG config home.
    explicit Profile(const QString &path = defaultPath());
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    static QString defaultPath();
    QString path() const;

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // A missing entry, or one that is not a whole number, reads as fallback.
    int readInt(const QString &section, const QString &key, int fallback) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    void remove(const QString &section, const QString &key);

private:
    std::unique_ptr<QSettings> settings_;
};

// The longest host time-out that still fits in milliseconds, in seconds.
constexpr int MaxTimeoutSeconds = 2147483;
constexpr int DefaultTimeoutSeconds = 15;

// Settings/Filter: the stored filter, or Type A when there is none. A stored filter whose length
// is not 21 is replaced by Type A, in memory and in the file, after the message
// "Setting Filter Codes to Safe Default".
std::string readFilter(Profile &profile, Prompter &prompter);

// Settings/Timeout in seconds: 15 when missing or below 1, at most MaxTimeoutSeconds.
int readTimeout(const Profile &profile);

// The main window's placement from Screen/x, y, cx, cy. A zero width or height, or a rectangle
// that meets none of the screens, gives the default: three quarters of the primary screen's width
// and height (cut to whole pixels), centred.
QRect windowPlacement(const Profile &profile, const std::vector<QRect> &screens, const QRect &primary);
QRect defaultPlacement(const QRect &primary);
void storePlacement(Profile &profile, const QRect &rect);

} // namespace quorrel
