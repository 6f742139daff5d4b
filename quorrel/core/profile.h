#pragma once
// The program's private profile file "QUORREL.INI" (in the user's config folder): one section per
// concern (Settings, Font, FileSel, XportSel, Repair, Screen, Recent File List), written as plain
// "[Section]" and "key=value" lines with names and values as they stand. Every write goes to disk
// at once, so the file always holds the last change: the whole file is written anew beside the old
// one and put in its place (suite/durable_write.h). A write that fails leaves the old file as it
// was, keeps the change in memory (a later write takes it along) and is told through the prompter
// given, as "file write error", the file and the reason: once, until a write succeeds again.

#include "quorrel/core/prompter.h"

#include "suite/durable_write.h"

#include <QMap>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel {

class Profile {
public:
    // The file at path; the default is QUORREL.INI in the quorrel folder of the XDG config home.
    // calls: the system calls of the writes (tests make them fail); null for the real ones.
    explicit Profile(const QString &path = defaultPath(), const suite::SystemCalls *calls = nullptr);
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    static QString defaultPath();
    QString path() const;

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // A missing entry, or one that is not a whole number, reads as fallback.
    int readInt(const QString &section, const QString &key, int fallback) const;

    // Where a failed write is told; null: nowhere (the caller looks at what the write answers).
    void setPrompter(Prompter *prompter) { prompter_ = prompter; }
    Prompter *prompter() const { return prompter_; }

    // Each write saves the whole file once; false when that failed (and was told).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInt(const QString &section, const QString &key, int value);
    bool remove(const QString &section, const QString &key);
    // Several entries of one section in one save, so that a failure is told once; an entry
    // without a value is removed.
    using Entries = std::vector<std::pair<QString, std::optional<QString>>>;
    bool writeEntries(const QString &section, const Entries &entries);

    // The last save's end.
    const suite::FileWrite &lastWrite() const { return lastWrite_; }

private:
    bool save();

    QString path_;
    const suite::SystemCalls *calls_;
    Prompter *prompter_ = nullptr;
    // "Section/key" to value, as in the file.
    QMap<QString, QString> entries_;
    // Changes not in the file yet (a failed save keeps them for the next): a value, or none for
    // an entry removed.
    QMap<QString, std::optional<QString>> unsaved_;
    suite::FileWrite lastWrite_ = suite::FileWrite::written();
    bool failureTold_ = false;
};

// The longest host time-out that still fits in milliseconds, in seconds.
constexpr int MaxTimeoutSeconds = 2147483;
constexpr int DefaultTimeoutSeconds = 15;

// Settings/Filter: the stored filter, or Type A when there is none. A stored filter whose length
// is not 21 is replaced by Type A, in memory and in the file, after the message
// "Setting Filter Codes to Safe Default" (a failed write of the file is told after it).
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
