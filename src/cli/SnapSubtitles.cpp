/*
 * Turns the --subtitles value into one loaded subtitle track. The video's catalog is read first,
 * Choose settles on a stream or a file from it, and only then is the track itself loaded. A
 * failure at either step ends the work with a text in error, and an empty text from Choose means
 * the choice was made.
 */
#include "cli/SnapSubtitles.h"

#include "cli/SnapOptions.h"
#include "platform/video/picture/subtitles/SubtitleCatalog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// What the value names, or an empty text with the choice made.
QString Choose(const SubtitleCatalog &catalog, const QString &value, SubtitleChoice &choice)
{
    if (value.isEmpty()) {
        choice = PreferredSubtitles(catalog, QString());
        // Streams come before files: a file beside the video is taken here only when the catalog
        // lists no stream.
        if (choice.kind == SubtitleChoice::Kind::None && !catalog.streams.empty())
            choice = {SubtitleChoice::Kind::Stream, catalog.streams.front().stream, {}};
        if (choice.kind == SubtitleChoice::Kind::None && !catalog.files.empty())
            choice = {SubtitleChoice::Kind::File, -1, catalog.files.front().path};
        return choice.kind == SubtitleChoice::Kind::None
                   ? QStringLiteral("it has no subtitles, and no subtitle file lies beside it")
                   : QString();
    }
    // Digits are tested before file names, so "2" means the second track even where a file has
    // that name; "./2" reaches the file.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    if (number.match(value).hasMatch()) {
        const qint64 n = value.toLongLong();
        // A number too long for 64 bits converts to 0, so it is refused here too.
        if (n < 1 || n > qint64(catalog.streams.size()))
            return QStringLiteral("--subtitles %1: it has %2 subtitle tracks").arg(value).arg(catalog.streams.size());
        // The value counts from 1 through the catalog's list, while the choice holds the stream's
        // own number: "2" takes streams[1].stream.
        choice = {SubtitleChoice::Kind::Stream, catalog.streams[size_t(n - 1)].stream, {}};
        return {};
    }
    // An existing file named like a language, such as "en", wins over the language.
    if (QFileInfo::exists(value)) {
        choice = {SubtitleChoice::Kind::File, -1, QFileInfo(value).absoluteFilePath()};
        return {};
    }
    static const QRegularExpression language(QStringLiteral("^[A-Za-z]{2,3}$"));
    if (language.match(value).hasMatch()) {
        choice = PreferredSubtitles(catalog, value);
        return choice.kind == SubtitleChoice::Kind::None
                   ? QStringLiteral("--subtitles %1: it has no subtitles in that language").arg(value)
                   : QString();
    }
    return QStringLiteral("--subtitles %1: no such subtitle file").arg(value);
}

} // namespace

bool LoadSnapSubtitles(const QString &video, const SnapOptions &options, SnapSubtitles &subtitles, QString &error)
{
    const SubtitleCatalog catalog = ReadSubtitleCatalog(QFileInfo(video).absoluteFilePath());
    SubtitleChoice choice;
    error = Choose(catalog, options.subtitles.value_or(QString()), choice);
    if (!error.isEmpty())
        return false;
    QString message, detail;
    subtitles.track = SubtitleTrack::Load(catalog, choice, message, detail);
    if (!subtitles.track) {
        error = QStringLiteral("subtitles: %1 %2").arg(message, detail);
        return false;
    }
    // With --each-subtitle alone the track is loaded for its lines but nothing is drawn, so the
    // renderer stays null.
    if (options.subtitles)
        subtitles.renderer = std::make_shared<SubtitleRenderer>(subtitles.track);
    return true;
}
