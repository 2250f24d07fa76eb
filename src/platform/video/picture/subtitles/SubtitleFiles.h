#pragma once
#include <QString>
#include <vector>

// Subtitle files that belong to a video: in its folder, named like it with a subtitle extension
// (.srt .ass .ssa .vtt, or .idx for a VobSub pair with its .sub), with or without a part between
// (film.en.srt, film.ru.forced.ass). Names and extensions compare without regard to case, as
// players do. Reads the folder; any thread.
struct SubtitleFile {
    QString path;
    QString part; // between the video's name and the extension, without dots ("en", "ru.forced"); may be empty
};

// In the order a menu lists them: the file without a part first, then by part, then by extension.
std::vector<SubtitleFile> FindSubtitleFiles(const QString &videoPath);

// Whether a file's extension names a subtitle format this program reads.
bool IsSubtitleFileName(const QString &path);

// The language tag a file's part starts with ("en" of "en.forced"), when it reads as one: two or
// three letters. Empty otherwise.
QString LanguageOfPart(const QString &part);
