#include "quorrel/core/profile.h"

#include "quorrel/core/result_codes.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace quorrel {

namespace {

QString keyOf(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// The file as the program has always had it: "[Section]" lines and "key=value" lines, names and
// values as they stand (spaces and commas included), UTF-8, CR LF line ends. Reading also takes
// blanks around "=", ";" comment lines and a value in double quotes.
bool readProfile(QIODevice &device, QSettings::SettingsMap &map)
{
    QString section;
    for (QByteArray line : device.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2).trimmed());
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith(';') || equals <= 0 || section.isEmpty())
            continue;
        const QString key = QString::fromUtf8(line.left(equals).trimmed());
        QByteArray value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        map.insert(keyOf(section, key), QString::fromUtf8(value));
    }
    return true;
}

bool writeProfile(QIODevice &device, const QSettings::SettingsMap &map)
{
    QByteArray text;
    QString section;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash <= 0)
            continue;
        const QString entrySection = it.key().left(slash);
        if (entrySection != section) {
            if (!text.isEmpty())
                text += "\r\n";
            text += '[' + entrySection.toUtf8() + "]\r\n";
            section = entrySection;
        }
        text += it.key().mid(slash + 1).toUtf8() + '=' + it.value().toString().toUtf8() + "\r\n";
    }
    return device.write(text) == text.size();
}

QSettings::Format profileFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("INI"), readProfile, writeProfile, Qt::CaseSensitive);
    return format;
}

} // namespace

Profile::Profile(const QString &path) : settings_(std::make_unique<QSettings>(path, profileFormat()))
{
}

Profile::~Profile() = default;

QString Profile::defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/quorrel");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/QUORREL.INI");
}

QString Profile::path() const
{
    return settings_->fileName();
}

bool Profile::contains(const QString &section, const QString &key) const
{
    return settings_->contains(keyOf(section, key));
}

QString Profile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    const QVariant v = settings_->value(keyOf(section, key));
    return v.isValid() ? v.toString() : fallback;
}

int Profile::readInt(const QString &section, const QString &key, int fallback) const
{
    const QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int value = v.toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

void Profile::writeString(const QString &section, const QString &key, const QString &value)
{
    settings_->setValue(keyOf(section, key), value);
    settings_->sync();
}

void Profile::writeInt(const QString &section, const QString &key, int value)
{
    settings_->setValue(keyOf(section, key), QString::number(value));
    settings_->sync();
}

void Profile::remove(const QString &section, const QString &key)
{
    settings_->remove(keyOf(section, key));
    settings_->sync();
}

std::string readFilter(Profile &profile, Prompter &prompter)
{
    const QString stored = profile.readString(QStringLiteral("Settings"), QStringLiteral("Filter"),
                                              QString::fromLatin1(FilterTypeA));
    const QByteArray bytes = stored.toLatin1();
    if (bytes.size() == CodeCount)
        return bytes.toStdString();
    prompter.message(QStringLiteral("Setting Filter Codes to Safe Default"));
    profile.writeString(QStringLiteral("Settings"), QStringLiteral("Filter"), QString::fromLatin1(FilterTypeA));
    return FilterTypeA;
}

int readTimeout(const Profile &profile)
{
    const int seconds = profile.readInt(QStringLiteral("Settings"), QStringLiteral("Timeout"),
                                        DefaultTimeoutSeconds);
    if (seconds < 1)
        return DefaultTimeoutSeconds;
    return seconds > MaxTimeoutSeconds ? MaxTimeoutSeconds : seconds;
}

QRect defaultPlacement(const QRect &primary)
{
    const int w = primary.width();
    const int h = primary.height();
    const int cx = static_cast<int>(w * 0.75);
    const int cy = static_cast<int>(h * 0.75);
    return QRect(primary.x() + (w - cx) / 2, primary.y() + (h - cy) / 2, cx, cy);
}

QRect windowPlacement(const Profile &profile, const std::vector<QRect> &screens, const QRect &primary)
{
    const QString s = QStringLiteral("Screen");
    const QRect stored(profile.readInt(s, QStringLiteral("x"), 0), profile.readInt(s, QStringLiteral("y"), 0),
                       profile.readInt(s, QStringLiteral("cx"), 0), profile.readInt(s, QStringLiteral("cy"), 0));
    if (stored.width() == 0 || stored.height() == 0 || stored.width() < 0 || stored.height() < 0)
        return defaultPlacement(primary);
    for (const QRect &screen : screens)
        if (screen.intersects(stored))
            return stored;
    return defaultPlacement(primary);
}

void storePlacement(Profile &profile, const QRect &rect)
{
    const QString s = QStringLiteral("Screen");
    profile.writeInt(s, QStringLiteral("x"), rect.x());
    profile.writeInt(s, QStringLiteral("y"), rect.y());
    profile.writeInt(s, QStringLiteral("cx"), rect.width());
    profile.writeInt(s, QStringLiteral("cy"), rect.height());
}

} // namespace quorrel
