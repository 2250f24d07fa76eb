/*
 * Turns a picture's fields into a file name and has ImageWriter store the picture under the first
 * candidate that is free. The write overloads differ in what they save (an image, encoded bytes or
 * an unnamed file) and hand that step to claim, which chooses the candidates. A template is
 * expanded afresh for each picture; running names share nextNumber_, guarded by m_. A picture
 * written in two steps goes through writeUnnamed first and gets its name in the matching write.
 */
#include "cli/SnapNames.h"
#include "cli/SnapTime.h"

#include "snapshot/SnapshotOutput.h"

#include <QDate>

#include <algorithm>

namespace {

// Keep in step with the chain in Expand: a name listed here but not handled there would pass the
// check and stay in the file name with its braces.
const QStringList kFields{"video", "time", "frame", "n", "line", "date"};

// The "{field}" pieces of a template, in order: where each starts, its length and its name. By
// hand rather than with a regular expression, which gives up on a text holding the bytes of a
// name that is not UTF-8 (lone surrogates).
struct FieldAt {
    qsizetype start;
    qsizetype length;
    QString name;
};

// The latest '{' counts, so "{a{n}" holds one field, n, at 2 with length 3, and "{a" before it is
// plain text. A '}' with nothing open is plain text too.
QList<FieldAt> fieldsOf(const QString &nameTemplate)
{
    QList<FieldAt> fields;
    qsizetype open = -1;
    for (qsizetype i = 0; i < nameTemplate.size(); ++i) {
        const QChar c = nameTemplate.at(i);
        if (c == QLatin1Char('{')) {
            open = i;
        } else if (c == QLatin1Char('}') && open >= 0) {
            fields.append({open, i + 1 - open, nameTemplate.mid(open + 1, i - open - 1)});
            open = -1;
        }
    }
    return fields;
}

} // namespace

SnapNames::SnapNames(QString folder, QString saveName, QString nameTemplate, QString extension,
                     ImageWriter::WriteOptions options)
    : folder_(std::move(folder)), saveName_(std::move(saveName)), template_(std::move(nameTemplate)),
      extension_(std::move(extension)), options_(options)
{
}

std::optional<QString> SnapNames::UnknownField(const QString &nameTemplate)
{
    for (const FieldAt &at : fieldsOf(nameTemplate)) {
        if (!kFields.contains(at.name))
            return at.name;
    }
    return std::nullopt;
}

QString SnapNames::TemplateError(const QString &nameTemplate)
{
    // Tests the optional and not the text in it: "{}" is a field with an empty name, and is
    // refused as well.
    if (const auto field = UnknownField(nameTemplate))
        return QStringLiteral("--name-template: {%1} is no field; use {video}, {time}, {frame}, {n}, {line} or {date}")
            .arg(*field);
    return {};
}

bool SnapNames::TemplateHasLine(const QString &nameTemplate)
{
    const QList<FieldAt> fields = fieldsOf(nameTemplate);
    return std::any_of(fields.begin(), fields.end(), [](const FieldAt &at) { return at.name == QLatin1String("line"); });
}

bool SnapNames::TemplateNeedsFrameTimes(const QString &nameTemplate)
{
    return nameTemplate.contains(QLatin1String("{time}")) || nameTemplate.contains(QLatin1String("{frame}"));
}

QString SnapNames::TimeForName(qint64 units)
{
    // The snapshot's time as everywhere else, with the colons no FAT or Windows name may hold.
    return QString::fromStdString(SnapTime::FormatSnapTime(units)).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// Copies the text between fields and puts the values in their places. Fields are located in the
// template before any value is added, so a video called "{n}" keeps its name unexpanded.
QString SnapNames::Expand(const QString &nameTemplate, const SnapNameFields &fields)
{
    QString name;
    qsizetype from = 0;
    for (const FieldAt &at : fieldsOf(nameTemplate)) {
        name += nameTemplate.mid(from, at.start - from);
        const QString &field = at.name;
        if (field == QLatin1String("video"))
            name += fields.video;
        else if (field == QLatin1String("time"))
            name += TimeForName(fields.time);
        else if (field == QLatin1String("frame"))
            name += fields.frame >= 0 ? QString::number(fields.frame) : QString(); // none known
        else if (field == QLatin1String("n"))
            name += QString::number(fields.n);
        else if (field == QLatin1String("line"))
            name += fields.line >= 0 ? QString::number(fields.line) : QString(); // no line showing
        else if (field == QLatin1String("date"))
            name += QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            name += nameTemplate.mid(at.start, at.length);
        // Steps past the closing brace, where the next stretch of plain text begins.
        from = at.start + at.length;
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
    return claim(fields, error, [&](const ImageWriter::NameCandidates &names) {
        return ImageWriter::SaveToNewFile(picture, names, {}, options);
    });
}

QString SnapNames::write(const QByteArray &encoded, const SnapNameFields &fields, QString &error)
{
    return claim(fields, error, [&](const ImageWriter::NameCandidates &names) {
        return ImageWriter::SaveToNewFile(encoded, names);
    });
}

bool SnapNames::writeUnnamed(const QImage &picture, const SnapNameFields &fields,
                             const ImageWriter::WriteOptions &options, ImageWriter::UnnamedPicture &out,
                             QString &error)
{
    // Only the folder and the extension matter until the name is claimed.
    const QString name = template_.isEmpty()
        ? SnapshotOutput::AutomaticName(folder_, saveName_, extension_, 1)
        : SnapshotOutput::NamedCandidates(folder_ + Expand(template_, fields), extension_)(0);
    const ImageWriter::Result result = ImageWriter::WriteUnnamed(picture, name, out, {}, options);
    error = result.error;
    return result.ok;
}

QString SnapNames::write(ImageWriter::UnnamedPicture &picture, const SnapNameFields &fields, QString &error)
{
    return claim(fields, error, [&](const ImageWriter::NameCandidates &names) {
        return ImageWriter::SaveToNewFile(picture, names);
    });
}

// Names from a template need no number kept between calls, while running names continue from
// nextNumber_.
QString SnapNames::claim(const SnapNameFields &fields, QString &error, const Save &save)
{
    if (!template_.isEmpty()) {
        const ImageWriter::Result result =
            save(SnapshotOutput::NamedCandidates(folder_ + Expand(template_, fields), extension_));
        error = result.error;
        return result.ok ? result.fileName : QString();
    }
    quint64 first = 1;
    {
        // Held just to read the number, so threads can write their pictures side by side. Two may
        // start from the same number; claiming the name in save decides who gets it.
        std::lock_guard lock(m_);
        first = nextNumber_;
    }
    quint64 taken = 0;
    const ImageWriter::Result result =
        save(SnapshotOutput::AutomaticCandidates(folder_, saveName_, extension_, first, &taken));
    error = result.error;
    // A failed save leaves nextNumber_ as it was.
    if (!result.ok)
        return {};
    std::lock_guard lock(m_);
    // A slower thread must not move the start back: if both began at 5 and the one that took 6
    // ended first, nextNumber_ is 7 and the one that took 5 leaves it there.
    nextNumber_ = std::max(nextNumber_, taken + 1);
    return result.fileName;
}
