#pragma once
// The benchmarks' 1080p60 clip: made once with the ffmpeg command line beside the test videos,
// never committed.
#include <QFile>
#include <QProcess>
#include <QString>
#include <cstdio>

inline QString benchFixture(const char *name)
{
    return QStringLiteral(TESSARINE_FIXTURE_DIR "/") + name;
}

// 1920x1080, 60 fps, 12 s, H.264 with a 2 s GOP and 3 B-frames, and a tone. True when it exists.
inline bool makeBench1080p(const QString &path)
{
    if (QFile::exists(path))
        return true;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    const QStringList args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=s=1920x1080:r=60:d=12", "-f", "lavfi", "-i", "sine=f=440:d=12",
                              "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "120", "-bf", "3",
                              "-pix_fmt", "yuv420p", "-c:a", "aac", path};
    return QProcess::execute("ffmpeg", args) == 0;
}
