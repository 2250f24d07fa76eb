/*
 * Builds each result line by joining fixed keys with values: strings pass through text, which
 * quotes and escapes them, times pass through seconds, and counts are written as plain numbers.
 * Nothing is kept between calls, so a line depends on its arguments alone. The keys come out in
 * the order they are joined here, and the line break is left to the caller.
 */
#include "cli/SnapJson.h"

namespace SnapJson {
namespace {

// A JSON string. Quotes, backslashes and controls are escaped; so is a lone surrogate, which
// UTF-8 cannot carry: a name byte that is not UTF-8 (U+DC80..U+DCFF, see FileNames.h) comes out
// as "\udcXX", which Python, for one, reads back to the very byte.
QString text(const QString &value)
{
    QString json;
    json.reserve(value.size() + 2);
    json += QLatin1Char('"');
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        // A proper pair is copied whole and both units are consumed, so a surrogate reaching the
        // escape branch below is a lone one.
        const bool pair = c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate();
        if (pair) {
            json += c;
            json += value.at(++i);
        } else if (u == u'"' || u == u'\\') {
            json += QLatin1Char('\\');
            json += c;
        } else if (u == u'\n') {
            json += QLatin1String("\\n");
        } else if (u == u'\t') {
            json += QLatin1String("\\t");
        } else if (u == u'\r') {
            json += QLatin1String("\\r");
        } else if (u < 0x20 || c.isSurrogate()) {
            json += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            json += c;
        }
    }
    json += QLatin1Char('"');
    return json;
}

// Integer arithmetic throughout, so no digit is lost to rounding: 125'000'000 units give 12.5.
QString seconds(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(-units) : quint64(units);
    QString number = QString::number(magnitude / 10'000'000);
    const quint64 fraction = magnitude % 10'000'000;
    if (fraction != 0) {
        // Padded to 7 digits before trimming, or the leading zeros would vanish: 500'000 gives
        // "0500000", then "05", so 0.05 and not 0.5.
        QString digits = QStringLiteral("%1").arg(fraction, 7, 10, QLatin1Char('0'));
        while (digits.endsWith('0'))
            digits.chop(1);
        number += "." + digits;
    }
    return negative ? "-" + number : number;
}

} // namespace

QString PictureLine(const Picture &p)
{
    // Joined, not formatted with arg(): a name may hold "%1".
    return "{\"video\":" + text(p.video) + ",\"time\":" + seconds(p.timeAsked) + ",\"frame_time\":"
        + seconds(p.frameTime) + ",\"frame\":" + QString::number(p.frame) + ",\"path\":" + text(p.path)
        + ",\"width\":" + QString::number(p.width) + ",\"height\":" + QString::number(p.height)
        + (p.line ? ",\"line\":" + QString::number(p.line->number) + ",\"text\":" + text(p.line->text)
                        + ",\"start\":" + seconds(p.line->start) + ",\"end\":" + seconds(p.line->end)
                  : QString())
        + (p.damaged ? QStringLiteral(",\"damaged\":true") : QString()) + "}";
}

QString SheetLine(const Sheet &s)
{
    return "{\"video\":" + text(s.video) + ",\"sheet\":" + text(s.grid) + ",\"path\":" + text(s.path)
        + ",\"width\":" + QString::number(s.width) + ",\"height\":" + QString::number(s.height) + "}";
}

// A missing time is written as the bare word null, so the key is there in either case.
QString FailureLine(const QString &video, std::optional<qint64> timeAsked, const QString &error)
{
    return "{\"video\":" + text(video) + ",\"time\":" + (timeAsked ? seconds(*timeAsked) : QStringLiteral("null"))
        + ",\"error\":" + text(error) + "}";
}

} // namespace SnapJson
