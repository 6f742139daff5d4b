// The values of the database engine: conversions of a column value as the old engine made
// them, byte text as stored UTF-8 and back, and the declared SQL type of a column.

#include "trawlix/platform/sql_database.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace trawlix {

bool dbIsNull(const DbValue &v) { return std::holds_alternative<std::monostate>(v); }

int64_t dbInt(const DbValue &v)
{
    if (auto i = std::get_if<int64_t>(&v))
        return *i;
    if (auto d = std::get_if<double>(&v)) {
        if (std::isnan(*d))
            return 0;
        if (*d >= 9.2e18)
            return std::numeric_limits<int64_t>::max();
        if (*d <= -9.2e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(std::llround(*d));
    }
    if (auto s = std::get_if<std::string>(&v))
        return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double dbDouble(const DbValue &v)
{
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto i = std::get_if<int64_t>(&v))
        return static_cast<double>(*i);
    if (auto s = std::get_if<std::string>(&v))
        return std::strtod(s->c_str(), nullptr);
    return 0;
}

bool dbBool(const DbValue &v) { return dbInt(v) != 0; }

std::string dbText(const DbValue &v)
{
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    if (auto t = std::get_if<DbUtf8Text>(&v))
        return t->utf8;
    if (auto i = std::get_if<int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return {};
}

namespace {

template <typename T> T clampTo(const DbValue &v)
{
    int64_t i = dbInt(v);
    if (i > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    if (i < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    return static_cast<T>(i);
}

} // namespace

int32_t dbInt32(const DbValue &v) { return clampTo<int32_t>(v); }
int16_t dbInt16(const DbValue &v) { return clampTo<int16_t>(v); }

std::string bytesToStored(const std::string &bytes)
{
    size_t high = 0;
    for (unsigned char c : bytes)
        high += c >= 0x80;
    if (high == 0)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + high);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string storedToBytes(const char *utf8, size_t size)
{
    bool plain = true;
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(utf8[i]) >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return std::string(utf8, size);
    // bytesToStored writes only characters below U+0100, whose UTF-8 lead bytes are C2 and C3.
    // Any other lead byte is a character it never writes: the text was stored as UTF-8 text and
    // is its own reading.
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xC4 && c <= 0xF4)
            return std::string(utf8, size);
    }
    // Every stored character is a code point below 256 written by bytesToStored; a stray byte
    // (written by another program) is kept as it stands.
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < size &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            out.push_back(char(((c & 0x03) << 6) | (utf8[i + 1] & 0x3F)));
            ++i;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

std::string declaredType(const ColumnDef &column)
{
    switch (column.type) {
    case ColumnType::Text: return "TEXT(" + std::to_string(column.size) + ")";
    case ColumnType::Long: return "INTEGER";
    case ColumnType::AutoNumber: return "INTEGER";
    case ColumnType::Boolean: return "BOOLEAN";
    case ColumnType::Single: return "SINGLE";
    case ColumnType::Double: return "DOUBLE";
    }
    return "INTEGER";
}

} // namespace trawlix
