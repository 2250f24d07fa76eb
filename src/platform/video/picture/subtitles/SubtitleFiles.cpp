/*
 * Finds a video's subtitle files by listing its folder and comparing names, without opening any of
 * them. One extension list decides both what counts as a subtitle and which of two files with the
 * same part comes first.
 */
#include "platform/video/picture/subtitles/SubtitleFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QStringList &Extensions()
{
    // The order matters: the index is the rank the sort uses, so film.en.srt (0) precedes
    // film.en.ass (1).
    static const QStringList list{"srt", "ass", "ssa", "vtt", "idx"};
    return list;
}

int ExtensionRank(const QString &suffix)
{
    return int(Extensions().indexOf(suffix.toLower()));
}

} // namespace

bool IsSubtitleFileName(const QString &path)
{
    return ExtensionRank(QFileInfo(path).suffix()) >= 0;
}

QString LanguageOfPart(const QString &part)
{
    const QString first = part.section('.', 0, 0);
    if (first.size() < 2 || first.size() > 3)
        return {};
    // isLetter alone would let through letters of other scripts, which no language code has.
    for (QChar c : first)
        if (c.unicode() > 0x7F || !c.isLetter())
            return {};
    return first.toLower();
}

std::vector<SubtitleFile> FindSubtitleFiles(const QString &videoPath)
{
    const QFileInfo video(videoPath);
    // Only the last suffix is cut: "film.2020.mkv" gives "film.2020".
    const QString base = video.completeBaseName();
    std::vector<SubtitleFile> found;
    if (base.isEmpty())
        return found;
    const QDir folder = video.absoluteDir();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (ExtensionRank(entry.suffix()) < 0)
            continue;
        // film.srt, or film.<part>.srt
        const QString stem = name.left(name.size() - entry.suffix().size() - 1);
        QString part;
        // With base "film", "film.en" gives the part "en"; "film2" has no dot after the base and
        // "film." has nothing behind it, so both are skipped.
        if (stem.compare(base, Qt::CaseInsensitive) == 0)
            part.clear();
        else if (stem.size() > base.size() + 1 && stem.startsWith(base, Qt::CaseInsensitive) && stem[base.size()] == '.')
            part = stem.mid(base.size() + 1);
        else
            continue;
        found.push_back({entry.absoluteFilePath(), part});
    }
    std::sort(found.begin(), found.end(), [](const SubtitleFile &a, const SubtitleFile &b) {
        if (a.part.isEmpty() != b.part.isEmpty())
            return a.part.isEmpty();
        if (const int c = a.part.compare(b.part, Qt::CaseInsensitive))
            return c < 0;
        return ExtensionRank(QFileInfo(a.path).suffix()) < ExtensionRank(QFileInfo(b.path).suffix());
    });
    return found;
}
