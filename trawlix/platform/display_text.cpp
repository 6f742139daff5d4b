/*
 * Turns stored bytes into text for display: when the whole buffer decodes as UTF-8 it is taken as
 * UTF-8, otherwise every byte is read as Windows-1252, and utf8Text hands that same reading back
 * as UTF-8 bytes.
 */
#include "trawlix/platform/display_text.h"

#include <QStringDecoder>

namespace trawlix {

QString displayText(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 but for 0x80..0x9F.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(qsizetype(bytes.size()));
    // Each byte becomes exactly one character here, so a single bad UTF-8 sequence anywhere sends
    // the whole string through this reading.
    for (unsigned char c : bytes)
        out.append(c >= 0x80 && c < 0xA0 ? QChar(high[c - 0x80]) : QChar(c));
    return out;
}

std::string utf8Text(const std::string &bytes)
{
    return displayText(bytes).toStdString();
}

} // namespace trawlix
