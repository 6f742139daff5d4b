/*
 * Reads and rewrites the settings file's INI text line by line. The constructor splits the bytes
 * into lines and tags each with its group and, for an entry, its unescaped key and the offset of
 * its '='. value() and setValue() search that list: setValue() replaces an entry's bytes in place
 * or inserts new lines, and text() joins the lines again, so a line that is never set comes back
 * byte for byte, apart from a dropped '\r'. The four static codecs turn keys and values into the
 * file's escaped form and back, and each encoder writes what its decoder reads back unchanged.
 */
#include "tidyrun/core/settings_ini.h"

#include "suite/text/url_reading.h"

#include <QList>

namespace tidyrun {

namespace {

// The characters escapedKey writes as they are; any other character becomes '\' (for '/') or a
// %-escape.
bool plainKeyChar(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// The "[Group]" of a line, if it is one.
std::optional<QString> groupOf(const QByteArray &trimmed)
{
    // A line is a group line only when its trimmed text starts with '[' and holds a ']'. Text
    // after the first ']' is ignored, so "[Quillmere] x" names the group "Quillmere".
    if (!trimmed.startsWith('['))
        return std::nullopt;
    const qsizetype end = trimmed.indexOf(']');
    if (end < 0)
        return std::nullopt;
    return IniText::unescapedKey(trimmed.mid(1, end - 1));
}

} // namespace

IniText::IniText(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // A text ending in '\n' splits into an empty last piece; dropping it keeps text(), which ends
    // every line in '\n', from adding a blank line at each save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Entries before the first group line, and entries after a "[]" line, belong to "General".
    QString group = QStringLiteral("General");
    for (QByteArray &bytes : lines) {
        // A CRLF line loses its '\r', so no key or value ends in it; the text is written back with
        // '\n' only.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        Line line{bytes, group, {}, -1};
        const QByteArray trimmed = bytes.trimmed();
        if (const std::optional<QString> named = groupOf(trimmed)) {
            group = named->isEmpty() ? QStringLiteral("General") : *named;
            line.group = group;
        }
        else if (!trimmed.startsWith(';')) {
            // equals is an offset into the untrimmed bytes, and value() reads from there. A line
            // that starts with '=', or has only blanks before it, holds no entry and is kept as
            // plain text.
            const qsizetype equals = bytes.indexOf('=');
            if (equals > 0 && !bytes.left(equals).trimmed().isEmpty()) {
                line.key = unescapedKey(bytes.left(equals).trimmed());
                line.equals = equals;
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::optional<QString> IniText::value(const QString &group, const QString &key) const
{
    // The search runs backwards, so of two lines with the same key the later one wins.
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->equals >= 0 && it->group == group && it->key == key)
            return unescapedValue(it->bytes.mid(it->equals + 1));
    return std::nullopt;
}

void IniText::setValue(const QString &group, const QString &key, const QString &value)
{
    const QByteArray entry = escapedKey(key) + '=' + escapedValue(value);
    // escapedKey writes '=' as "%3D", so the first '=' of entry is always its separator.
    const qsizetype equals = entry.indexOf('=');
    bool found = false;
    std::optional<size_t> lastOfGroup;
    // Every matching line gets the new entry, so duplicates stay in agreement. lastOfGroup ends at
    // the group's last entry or group line, so blank lines and comments after a group stay below
    // an added entry. When a group has two sections, the entry goes into the later one.
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        if (line.group != group)
            continue;
        if (line.equals >= 0 && line.key == key) {
            line.bytes = entry;
            line.equals = equals;
            found = true;
        }
        if (line.equals >= 0 || groupOf(line.bytes.trimmed()))
            lastOfGroup = i;
    }
    if (found)
        return;
    if (lastOfGroup) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastOfGroup + 1), Line{entry, group, key, equals});
        return;
    }
    // A new group is set off by one blank line unless the text already ends in one.
    if (!lines_.empty() && !lines_.back().bytes.trimmed().isEmpty())
        lines_.push_back(Line{{}, lines_.back().group, {}, -1});
    lines_.push_back(Line{'[' + escapedKey(group) + ']', group, {}, -1});
    lines_.push_back(Line{entry, group, key, equals});
}

QByteArray IniText::text() const
{
    QByteArray out;
    for (const Line &line : lines_)
        out += line.bytes + '\n';
    return out;
}

QByteArray IniText::escapedKey(const QString &key)
{
    QByteArray out;
    // Each UTF-16 unit is written on its own. For example, "a b/é€" becomes "a%20b\%E9%U20AC".
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == '/')
            out += '\\';
        else if (plainKeyChar(c))
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

QString IniText::unescapedKey(const QByteArray &key)
{
    QByteArray utf8;
    QString out;
    const auto flush = [&] {
        out += QString::fromUtf8(utf8);
        utf8.clear();
    };
    // Plain bytes collect as UTF-8 and are decoded in runs; flushing before each decoded escape
    // keeps the characters in order.
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key.at(i);
        if (c == '\\') {
            utf8 += '/';
            continue;
        }
        if (c == '%') {
            // A '%' without enough hex digits after it, as in "%4" or "%G1", stays a literal '%',
            // and the bytes after it are read as plain text.
            const bool wide = i + 1 < key.size() && key.at(i + 1) == 'U';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            int code = 0;
            bool ok = from + digits <= key.size();
            for (qsizetype d = 0; ok && d < digits; ++d) {
                const int v = suite::hexDigitValue(key.at(from + d));
                ok = v >= 0;
                code = code * 16 + v;
            }
            if (ok) {
                flush();
                out += QChar(char16_t(code));
                i = from + digits - 1;
                continue;
            }
        }
        utf8 += c;
    }
    flush();
    return out;
}

QByteArray IniText::escapedValue(const QString &value)
{
    // A leading '@' is doubled, and unescapedValue removes one again.
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray out;
    bool quotes = false;
    bool escapeNextIfHex = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == ';' || c == ',' || c == '=')
            quotes = true;
        // After "\0" or "\xN", the reader would take a following hex digit (octal digits included)
        // as more digits of that escape. That digit is therefore written as its own escape, and
        // the flag stays set: U+0001 followed by "AB" gives "\x1\x41\x42".
        if (escapeNextIfHex && c < 0x80 && suite::hexDigitValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0': out += "\\0"; escapeNextIfHex = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            }
            else {
                out += QString(ch).toUtf8();
            }
        }
    }
    // The reader trims the value and ends it at an unquoted ';', so a value with an edge blank or
    // a ';' is quoted. Values holding ',' or '=' are quoted too.
    if (quotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

QString IniText::unescapedValue(const QByteArray &value)
{
    // For example, `"a;b"  ; note` reads as "a;b": the quotes keep the ';', and the unquoted ';'
    // starts the comment.
    const QByteArray v = value.trimmed();
    QByteArray utf8;
    // Blanks outside quotes before a comment are no part of the value.
    qsizetype kept = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v.at(i);
        if (c == '"') {
            quoted = !quoted;
            // kept is moved at each quote, so blanks inside quotes survive the truncate below.
            kept = utf8.size();
            continue;
        }
        if (c == ';' && !quoted)
            break;
        // A backslash as the very last byte is kept as a literal character.
        if (c != '\\' || i + 1 >= v.size()) {
            utf8 += c;
            if (quoted || (c != ' ' && c != '\t'))
                kept = utf8.size();
            continue;
        }
        const char e = v.at(++i);
        char32_t code = 0;
        switch (e) {
        case 'a': code = '\a'; break;
        case 'b': code = '\b'; break;
        case 'f': code = '\f'; break;
        case 'n': code = '\n'; break;
        case 'r': code = '\r'; break;
        case 't': code = '\t'; break;
        case 'v': code = '\v'; break;
        case 'x':
            // Hex digits are read until a non-hex byte appears or code passes 0xFFFF; the result
            // is cut to a single UTF-16 unit when it is appended.
            while (i + 1 < v.size() && suite::hexDigitValue(v.at(i + 1)) >= 0 && code <= 0xFFFF)
                code = code * 16 + char32_t(suite::hexDigitValue(v.at(++i)));
            break;
        default:
            if (e >= '0' && e <= '7') {
                code = char32_t(e - '0');
                while (i + 1 < v.size() && v.at(i + 1) >= '0' && v.at(i + 1) <= '7' && code <= 0xFFFF)
                    code = code * 8 + char32_t(v.at(++i) - '0');
            }
            else {
                code = static_cast<unsigned char>(e);
            }
        }
        utf8 += QString(QChar(char16_t(code))).toUtf8();
        kept = utf8.size();
    }
    // Unquoted trailing blanks and tabs were never counted in kept, so the truncate drops them.
    utf8.truncate(kept);
    QString out = QString::fromUtf8(utf8);
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

} // namespace tidyrun
