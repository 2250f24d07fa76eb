#include "cli/SnapNames.h"

#include "snapshot/SnapshotOutput.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QRegularExpression &fieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    return pattern;
}

const QStringList kFields{"video", "time", "frame", "n"};

} // namespace

SnapNames::SnapNames(QString folder, QString saveName, QString nameTemplate, QString extension,
                     ImageWriter::WriteOptions options)
    : folder_(std::move(folder)), saveName_(std::move(saveName)), template_(std::move(nameTemplate)),
      extension_(std::move(extension)), options_(options)
{
}

QString SnapNames::TemplateError(const QString &nameTemplate)
{
    auto it = fieldPattern().globalMatch(nameTemplate);
    while (it.hasNext()) {
        const QString field = it.next().captured(1);
        if (!kFields.contains(field))
            return QStringLiteral("--name-template: {%1} is no field; use {video}, {time}, {frame} or {n}").arg(field);
    }
    return {};
}

bool SnapNames::TemplateNeedsFrameTimes(const QString &nameTemplate)
{
    return nameTemplate.contains(QLatin1String("{time}")) || nameTemplate.contains(QLatin1String("{frame}"));
}

QString SnapNames::TimeForName(qint64 units)
{
    const qint64 ms = std::max<qint64>(0, units) / 10'000;
    return QStringLiteral("%1-%2-%3.%4")
        .arg(ms / 3'600'000)
        .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString SnapNames::Expand(const QString &nameTemplate, const SnapNameFields &fields)
{
    QString name;
    qsizetype from = 0;
    auto it = fieldPattern().globalMatch(nameTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        name += nameTemplate.mid(from, m.capturedStart() - from);
        const QString field = m.captured(1);
        if (field == QLatin1String("video"))
            name += fields.video;
        else if (field == QLatin1String("time"))
            name += TimeForName(fields.time);
        else if (field == QLatin1String("frame"))
            name += QString::number(fields.frame);
        else if (field == QLatin1String("n"))
            name += QString::number(fields.n);
        else
            name += m.captured(0);
        from = m.capturedEnd();
    }
    return name + nameTemplate.mid(from);
}

QString SnapNames::write(const QImage &picture, const SnapNameFields &fields, QString &error)
{
    return write(picture, fields, error, options_);
}

QString SnapNames::write(const QImage &picture, const SnapNameFields &fields, QString &error,
                         const ImageWriter::WriteOptions &options)
{
    if (template_.isEmpty()) {
        quint64 first = 1;
        {
            std::lock_guard lock(m_);
            first = nextNumber_;
        }
        quint64 taken = 0;
        const QString name =
            SnapshotOutput::WriteAutomatic(picture, folder_, saveName_, extension_, error, {}, first, &taken, options);
        if (!name.isEmpty()) {
            std::lock_guard lock(m_);
            nextNumber_ = std::max(nextNumber_, taken + 1);
        }
        return name;
    }
    const QString base = folder_ + Expand(template_, fields);
    const ImageWriter::Result result = ImageWriter::SaveToNewFile(
        picture,
        [&](quint64 k) {
            return k == 0 ? base + "." + extension_ : base + "_" + QString::number(k + 1) + "." + extension_;
        },
        {}, options);
    error = result.error;
    return result.ok ? result.fileName : QString();
}
