/*
 * Collects the facts of a video, words them as four lines of text and paints those lines on a dark
 * block above a picture. Read goes to the file through libavformat and fills a Facts; Lines turns
 * a Facts into text without touching the file; Add takes lines of any origin and returns a taller
 * picture. Data passes between the three only as arguments and results, so each step can be called
 * alone.
 */
#include "cli/SheetHeader.h"

#include "cli/SnapTime.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace SheetHeader {
namespace {

// The sheet's own colours (ContactSheet): light text on its dark ground.
const QColor kBackground(0x1c, 0x1c, 0x1c);
const QColor kText(0xf0, 0xf0, 0xf0);

QString sizeText(qint64 bytes)
{
    const char *units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    // The bound on unit keeps the index inside units, so very large files stay in TiB. 1536 bytes
    // become "1.5 KiB", while 1023 are left as "1023 bytes".
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 bytes").arg(bytes)
                     : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// A ratio as people write it: small whole terms where they fit ("16:9", "4:3"), else X.XX:1.
QString shapeText(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return {};
    int num = 0;
    int den = 0;
    // 1920 by 1080 reduces to 16:9 and is shown so; 1920 by 804 reduces to 160:67, past the limit
    // of 32, and becomes "2.39:1".
    av_reduce(&num, &den, width, height, 1 << 20);
    if (num <= 32 && den <= 32)
        return QStringLiteral("%1:%2").arg(num).arg(den);
    return QStringLiteral("%1:1").arg(double(width) / double(height), 0, 'f', 2);
}

// Read leaves the rate at 0 when it is unknown, which shows here as "?".
QString rateText(double fps)
{
    // 25, 29.97, 23.976: to the thousandth, without trailing zeros.
    return fps > 0 ? QString::number(std::round(fps * 1000) / 1000, 'g', 10) : QStringLiteral("?");
}

} // namespace

std::optional<Facts> Read(const QString &path, qint64 duration)
{
    AVFormatContext *format = nullptr;
    // On failure libavformat frees the context itself, so nothing is left to close.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    Facts facts;
    // Without stream information the result still carries name, size and length; the stream fields
    // keep their defaults.
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Passing the video stream makes libavformat prefer sound from the same programme.
        const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
        if (video >= 0) {
            AVStream *stream = format->streams[video];
            const AVCodecParameters *p = stream->codecpar;
            facts.size = QSize(p->width, p->height);
            facts.videoCodec = QString::fromLatin1(avcodec_get_name(p->codec_id));
            const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
            // An unknown pixel shape counts as square. Stored 720 by 576 with pixels of 16:15
            // gives 11520 by 8640, so 4:3; the products are made in 64 bits to keep them from
            // overflowing.
            const qint64 sarNum = sar.num > 0 && sar.den > 0 ? sar.num : 1;
            const qint64 sarDen = sar.num > 0 && sar.den > 0 ? sar.den : 1;
            facts.shape = shapeText(qint64(p->width) * sarNum, qint64(p->height) * sarDen);
            const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
            facts.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        }
        if (audio >= 0)
            facts.audioCodec = QString::fromLatin1(avcodec_get_name(format->streams[audio]->codecpar->codec_id));
    }
    // Frees the streams too, so everything taken from them has to be copied into facts before
    // this.
    avformat_close_input(&format);
    const QFileInfo info(path);
    facts.fileName = info.fileName();
    facts.bytes = info.size();
    facts.duration = duration;
    return facts;
}

QStringList Lines(const Facts &facts, const std::function<QString(const QString &)> &translate)
{
    const auto tr = [&](const char *text) {
        return translate ? translate(QString::fromUtf8(text)) : QString::fromUtf8(text);
    };
    QStringList lines;
    lines << tr("File:") + ' ' + facts.fileName;
    lines << tr("Size:") + ' ' + sizeText(facts.bytes) + "    " + tr("Length:") + ' '
                 + QString::fromStdString(SnapTime::FormatSnapTime(facts.duration));
    QString picture = tr("Resolution:") + QStringLiteral(" %1 x %2").arg(facts.size.width()).arg(facts.size.height());
    if (!facts.shape.isEmpty())
        picture += QStringLiteral(" (%1)").arg(facts.shape);
    picture += "    " + tr("Frame rate:") + ' ' + rateText(facts.frameRate) + ' ' + tr("fps");
    lines << picture;
    lines << tr("Video:") + ' ' + facts.videoCodec + "    " + tr("Audio:") + ' '
                 + (facts.audioCodec.isEmpty() ? tr("none") : facts.audioCodec);
    return lines;
}

QImage Add(const QImage &sheet, const QStringList &lines)
{
    // The cast gives null both without an application and with a plain QCoreApplication.
    if (sheet.isNull() || lines.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return sheet;
    // Text in proportion to the sheet, readable from a 640-pixel sheet to a 4K one.
    QFont font(QStringLiteral("Sans Serif"));
    // A sheet 1920 wide gets 24 pixels; one 640 wide would get 8 and is raised to 11.
    font.setPixelSize(std::clamp(sheet.width() / 80, 11, 40));
    const QFontMetrics metrics(font);
    const int margin = std::max(2, sheet.width() / 240) * 2;
    const int lineHeight = metrics.lineSpacing();
    const int blockHeight = margin * 2 + lineHeight * int(lines.size());
    QImage out(sheet.width(), sheet.height() + blockHeight, QImage::Format_RGB888);
    // No memory for the taller picture: the sheet goes out without its header.
    if (out.isNull())
        return sheet;
    out.fill(kBackground);
    QPainter painter(&out);
    painter.drawImage(0, blockHeight, sheet);
    painter.setFont(font);
    painter.setPen(kText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Cutting in the middle keeps both the label and the end of a long file name, with its
        // extension.
        const QString text = metrics.elidedText(lines[i], Qt::ElideMiddle, sheet.width() - 2 * margin);
        // drawText places the baseline, hence the ascent added to the top of the line.
        painter.drawText(margin, margin + int(i) * lineHeight + metrics.ascent(), text);
    }
    return out;
}

} // namespace SheetHeader
