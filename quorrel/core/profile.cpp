/*
 * Keeps the profile as a map from "Section/key" to value. The constructor parses the file once,
 * and reads answer from that map. Each write records its change in unsaved_ and calls save, which
 * rereads the file, lays the pending changes over it and writes the whole text durably. Pending
 * changes outlive a failed save and go out with the next one, and a failure is shown through the
 * prompter only once until a save succeeds. The free functions below read and store the filter,
 * the time-out and the window placement through the same profile.
 */
#include "quorrel/core/profile.h"

#include "quorrel/core/result_codes.h"

#include "suite/regular_file.h"

#include <QDir>
#include <QStandardPaths>

namespace quorrel {

namespace {

QString keyOf(const QString &section, const QString &key)
{
    // Section Settings and key Timeout give the map key "Settings/Timeout"; profileText splits the
    // key again at its first slash.
    return section + QLatin1Char('/') + key;
}

// The file as the program has always had it: "[Section]" lines and "key=value" lines, names and
// values as they stand (spaces and commas included), UTF-8, CR LF line ends. Reading also takes
// blanks around "=", ";" comment lines and a value in double quotes.
QMap<QString, QString> parseProfile(const QByteArray &bytes)
{
    QMap<QString, QString> map;
    QString section;
    // Lines are split at LF only; trimmed() then drops the CR of a CR LF line end along with the
    // blanks.
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        // A "[Section]" line sets the section for the lines after it, its name trimmed: "[ Font ]"
        // gives "Font".
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Comment lines are dropped, as are lines without "=" (equals is -1), lines with "=" first
        // (an empty key, equals is 0) and entries before any section. A key that appears twice
        // keeps its later value through insert.
        if (line.startsWith(';') || equals <= 0 || section.isEmpty())
            continue;
        const QString key = QString::fromUtf8(line.left(equals).trimmed());
        QByteArray value = line.mid(equals + 1).trimmed();
        // Only one pair of enclosing quotes is taken off: "\"a b\"" reads as a b, and a value that
        // is a lone quote stays as it is.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        map.insert(keyOf(section, key), QString::fromUtf8(value));
    }
    return map;
}

// Sections in the order of their names, each with its keys in order, a blank line between them.
QByteArray profileText(const QMap<QString, QString> &map)
{
    QByteArray text;
    QString section;
    // QMap walks keys in sorted order, and all keys that share the prefix "Section/" are adjacent,
    // so each section is written as one block.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        // A key with no slash, or with the slash first, has no section and is not written.
        if (slash <= 0)
            continue;
        const QString entrySection = it.key().left(slash);
        if (entrySection != section) {
            // A blank line goes between sections, with none before the first.
            if (!text.isEmpty())
                text += "\r\n";
            text += '[' + entrySection.toUtf8() + "]\r\n";
            section = entrySection;
        }
        text += it.key().mid(slash + 1).toUtf8() + '=' + it.value().toUtf8() + "\r\n";
    }
    return text;
}

} // namespace

// A file that readWholeFile cannot read leaves the map empty, so every read answers its fallback
// until a save writes the file.
Profile::Profile(const QString &path, const suite::SystemCalls *calls) : path_(path), calls_(calls)
{
    std::string bytes;
    if (suite::readWholeFile(path_, bytes))
        entries_ = parseProfile(QByteArray::fromStdString(bytes));
}

QString Profile::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/quorrel");
    // The folder is created here so that a later save has somewhere to write the file.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/QUORREL.INI");
}

QString Profile::path() const
{
    return path_;
}

bool Profile::contains(const QString &section, const QString &key) const
{
    return entries_.contains(keyOf(section, key));
}

QString Profile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    return entries_.value(keyOf(section, key), fallback);
}

int Profile::readInt(const QString &section, const QString &key, int fallback) const
{
    // Blanks around the number are allowed: " 42 " reads as 42, while "4x" reads as the fallback.
    const auto it = entries_.constFind(keyOf(section, key));
    if (it == entries_.cend())
        return fallback;
    bool ok = false;
    const int value = it->trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool Profile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeEntries(section, {{key, value}});
}

bool Profile::writeInt(const QString &section, const QString &key, int value)
{
    return writeEntries(section, {{key, QString::number(value)}});
}

bool Profile::writeEntries(const QString &section, const Entries &entries)
{
    // All the entries go into unsaved_ first so that one save writes them together; a nullopt
    // value marks a removal.
    for (const auto &[key, value] : entries)
        unsaved_.insert(keyOf(section, key), value);
    return save();
}

bool Profile::remove(const QString &section, const QString &key)
{
    // A removal is kept as nullopt so that save drops the key even from a file that another run
    // rewrote meanwhile.
    unsaved_.insert(keyOf(section, key), std::nullopt);
    return save();
}

bool Profile::save()
{
    // The file as it is now (another run of the program may have saved it meanwhile) with this
    // run's changes that are not in the file yet.
    std::string bytes;
    if (suite::readWholeFile(path_, bytes))
        entries_ = parseProfile(QByteArray::fromStdString(bytes));
    // Pending changes are laid over the reread file. If the read fails, entries_ stays as it was
    // in memory.
    for (auto it = unsaved_.cbegin(); it != unsaved_.cend(); ++it) {
        if (it.value())
            entries_.insert(it.key(), *it.value());
        else
            entries_.remove(it.key());
    }
    suite::WriteOptions options;
    options.calls = calls_;
    const QByteArray text = profileText(entries_);
    // The whole text is written anew, even when only one entry changed.
    lastWrite_ = suite::writeFileDurably(suite::nativePath(path_), text.toStdString(), options);
    // A failure is told when the save before it went well: a disk that stays full, under a window
    // that is being moved, tells it once, not at each move. The changes wait for the next save.
    if (lastWrite_)
        unsaved_.clear();
    else if (prompter_ && !failureTold_)
        prompter_->message(fileWriteError(path_, lastWrite_.reason));
    // The flag turns true after a failed save that was told, or that followed one already told,
    // and false after any success. For example fail, fail, succeed, fail shows two messages.
    failureTold_ = !lastWrite_ && (prompter_ || failureTold_);
    return bool(lastWrite_);
}

std::string readFilter(Profile &profile, Prompter &prompter)
{
    const QString stored = profile.readString(QStringLiteral("Settings"), QStringLiteral("Filter"),
                                              QString::fromLatin1(FilterTypeA));
    const QByteArray bytes = stored.toLatin1();
    // The stored value is kept only when its Latin-1 form is exactly CodeCount bytes; anything
    // else, an empty value included, is replaced by FilterTypeA.
    if (bytes.size() == CodeCount)
        return bytes.toStdString();
    prompter.message(QStringLiteral("Setting Filter Codes to Safe Default"));
    // When the profile has its own prompter, writeString has already told the failure, so it is
    // told here only when the profile has none, after the default message.
    if (!profile.writeString(QStringLiteral("Settings"), QStringLiteral("Filter"), QString::fromLatin1(FilterTypeA)) &&
        !profile.prompter())
        prompter.message(fileWriteError(profile.path(), profile.lastWrite().reason));
    return FilterTypeA;
}

int readTimeout(const Profile &profile)
{
    const int seconds = profile.readInt(QStringLiteral("Settings"), QStringLiteral("Timeout"),
                                        DefaultTimeoutSeconds);
    // Values are clamped: 0 or -5 give DefaultTimeoutSeconds (15), 3000000 gives
    // MaxTimeoutSeconds, and 30 stays 30. A value that is not a number has already read as the
    // default.
    if (seconds < 1)
        return DefaultTimeoutSeconds;
    return seconds > MaxTimeoutSeconds ? MaxTimeoutSeconds : seconds;
}

QRect defaultPlacement(const QRect &primary)
{
    const int w = primary.width();
    const int h = primary.height();
    // For a 1920 by 1080 screen at (0,0) this gives cx 1440 and cy 810, placed at (240, 135).
    const int cx = static_cast<int>(w * 0.75);
    const int cy = static_cast<int>(h * 0.75);
    return QRect(primary.x() + (w - cx) / 2, primary.y() + (h - cy) / 2, cx, cy);
}

QRect windowPlacement(const Profile &profile, const std::vector<QRect> &screens, const QRect &primary)
{
    const QString s = QStringLiteral("Screen");
    const QRect stored(profile.readInt(s, QStringLiteral("x"), 0), profile.readInt(s, QStringLiteral("y"), 0),
                       profile.readInt(s, QStringLiteral("cx"), 0), profile.readInt(s, QStringLiteral("cy"), 0));
    // Missing entries read as 0, so a profile without a Screen section takes the default.
    if (stored.width() == 0 || stored.height() == 0 || stored.width() < 0 || stored.height() < 0)
        return defaultPlacement(primary);
    // The stored rectangle is kept if it overlaps any screen even partly; one that lies on no
    // listed screen takes the default.
    for (const QRect &screen : screens)
        if (screen.intersects(stored))
            return stored;
    return defaultPlacement(primary);
}

void storePlacement(Profile &profile, const QRect &rect)
{
    // All four values go in one save, so a failing write is told once per move rather than four
    // times.
    profile.writeEntries(QStringLiteral("Screen"), {{QStringLiteral("x"), QString::number(rect.x())},
                                                    {QStringLiteral("y"), QString::number(rect.y())},
                                                    {QStringLiteral("cx"), QString::number(rect.width())},
                                                    {QStringLiteral("cy"), QString::number(rect.height())}});
}

} // namespace quorrel
