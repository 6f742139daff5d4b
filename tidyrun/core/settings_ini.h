#pragma once
// The text of Tidyrun's settings file, an INI file as the program has always written it: "[Group]"
// lines and "key=value" lines, names with every character but letters, digits, '_', '-' and '.'
// written as "%XX" ("%UXXXX" past Latin-1; '/' as '\'), values with backslash escapes, in double
// quotes when they hold ';', ',' or '=' or begin or end with a blank, and a leading '@' doubled;
// ';' begins a comment. Lines this program does not change stay as they were, so entries of other
// groups, comments and values of other forms come through a save untouched.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tidyrun {

class IniText {
public:
    explicit IniText(const QByteArray &text = {});

    // The value of key in group; the last one when the file holds it twice.
    std::optional<QString> value(const QString &group, const QString &key) const;
    // Every line holding key in group gets the value; with none, an entry is added at the end of
    // the group, or a group at the end of the text.
    void setValue(const QString &group, const QString &key, const QString &value);
    // The whole text, each line ending in "\n".
    QByteArray text() const;

    static QByteArray escapedKey(const QString &key);
    static QString unescapedKey(const QByteArray &key);
    static QByteArray escapedValue(const QString &value);
    static QString unescapedValue(const QByteArray &value);

private:
    struct Line {
        QByteArray bytes;
        QString group;  // the group the line is in (of a "[Group]" line: its own)
        QString key;    // empty: no entry
        qsizetype equals = -1;
    };
    std::vector<Line> lines_;
};

} // namespace tidyrun
