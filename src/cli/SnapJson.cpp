#include "cli/SnapJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace SnapJson {
namespace {

QString text(const QString &value)
{
    // Qt's writer escapes quotes, controls and non-ASCII for us; the array's brackets go.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString seconds(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(-units) : quint64(units);
    QString number = QString::number(magnitude / 10'000'000);
    const quint64 fraction = magnitude % 10'000'000;
    if (fraction != 0) {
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
        + "}";
}

QString SheetLine(const Sheet &s)
{
    return "{\"video\":" + text(s.video) + ",\"sheet\":" + text(s.grid) + ",\"path\":" + text(s.path)
        + ",\"width\":" + QString::number(s.width) + ",\"height\":" + QString::number(s.height) + "}";
}

QString FailureLine(const QString &video, std::optional<qint64> timeAsked, const QString &error)
{
    return "{\"video\":" + text(video) + ",\"time\":" + (timeAsked ? seconds(*timeAsked) : QStringLiteral("null"))
        + ",\"error\":" + text(error) + "}";
}

} // namespace SnapJson
