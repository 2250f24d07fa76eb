/*
 * Probes a video for its subtitle streams, lists the subtitle files beside it, and picks one
 * source from a language list. The folder is searched first, so its files are kept even when the
 * video cannot be opened. The clock start, picture size and streams are filled in only once the
 * stream probe has succeeded. The choice then works on the finished catalog alone, and both
 * streams and files are matched through SameLanguage.
 */
#include "platform/video/picture/subtitles/SubtitleCatalog.h"

#include "platform/video/source/ProbeBudget.h"
#include "platform/video/source/VideoFile.h"

#include "platform/files/FileNames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kProbeLimit{5000};

// libavformat polls this while it blocks; a nonzero result makes the call in progress fail, so a
// spent budget ends the probe.
int Interrupt(void *opaque)
{
    return static_cast<const ProbeBudget *>(opaque)->spent() ? 1 : 0;
}

QString Tag(const AVDictionary *metadata, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value) : QString();
}

QLocale::Language LanguageOf(const QString &tag)
{
    const QString code = tag.trimmed().toLower();
    if (code.size() < 2 || code.size() > 3)
        return QLocale::AnyLanguage;
    // AnyLanguageCode takes two- and three-letter codes alike, so "de", "deu" and "ger" all give
    // German.
    return QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
}

} // namespace

bool SameLanguage(const QString &a, const QString &b)
{
    // Equal tags match even when Qt does not know them, but two empty ones do not: an untagged
    // stream satisfies no language.
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return !a.isEmpty();
    const QLocale::Language la = LanguageOf(a);
    // Two different unknown codes both map to AnyLanguage and would compare equal without the
    // first test.
    return la != QLocale::AnyLanguage && la == LanguageOf(b);
}

SubtitleCatalog ReadSubtitleCatalog(const QString &videoPath)
{
    SubtitleCatalog catalog;
    catalog.video = videoPath;
    catalog.files = FindSubtitleFiles(videoPath);
    if (!IsOpenableVideoFile(videoPath))
        return catalog;
    ProbeBudget budget(kProbeLimit);
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt)
        return catalog;
    fmt->interrupt_callback = {Interrupt, &budget};
    // A failed open frees the context itself; after a successful one, each way out has to close
    // it.
    if (avformat_open_input(&fmt, EncodeFileName(videoPath).constData(), nullptr, nullptr) < 0)
        return catalog;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return catalog;
    }
    catalog.opened = true;
    // start_time is in microseconds: 1,400,000 becomes 14,000,000 units of 100 ns.
    if (fmt->start_time != AV_NOPTS_VALUE)
        catalog.containerStart = fmt->start_time * 10;
    int number = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream *st = fmt->streams[i];
        const AVCodecParameters *par = st->codecpar;
        // Cover art is a video stream too, so it is passed over; the first real picture with a
        // size wins.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && catalog.videoSize.isEmpty() &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            catalog.videoSize = QSize(par->width, par->height);
        if (par->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        SubtitleStream s;
        s.stream = int(i);
        s.number = number++;
        s.language = Tag(st->metadata, "language");
        if (s.language.compare("und", Qt::CaseInsensitive) == 0)
            s.language.clear();
        s.title = Tag(st->metadata, "title");
        const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
        s.codec = desc ? QString::fromLatin1(desc->name) : QString();
        s.bitmap = desc && (desc->props & AV_CODEC_PROP_BITMAP_SUB);
        s.isDefault = st->disposition & AV_DISPOSITION_DEFAULT;
        s.forced = st->disposition & AV_DISPOSITION_FORCED;
        catalog.streams.push_back(s);
    }
    avformat_close_input(&fmt);
    return catalog;
}

SubtitleChoice PreferredSubtitles(const SubtitleCatalog &catalog, const QString &languages)
{
    SubtitleChoice choice;
    const QStringList wanted = languages.split(QRegularExpression("[,;\\s]+"), Qt::SkipEmptyParts);
    if (wanted.isEmpty()) {
        for (const SubtitleStream &s : catalog.streams)
            if (s.isDefault || s.forced)
                return {SubtitleChoice::Kind::Stream, s.stream, {}};
        return choice;
    }
    // Language order outranks the kind of source: for "ru,en", a Russian file beats an English
    // stream.
    for (const QString &language : wanted) {
        for (const SubtitleStream &s : catalog.streams)
            if (SameLanguage(s.language, language))
                return {SubtitleChoice::Kind::Stream, s.stream, {}};
        for (const SubtitleFile &f : catalog.files)
            if (SameLanguage(LanguageOfPart(f.part), language))
                return {SubtitleChoice::Kind::File, -1, f.path};
    }
    return choice;
}
