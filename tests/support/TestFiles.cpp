#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readTestFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool runFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

const char *const kFallbackClipGraph =
    "color=c=blue:s=640x480:r=25:d=0.6,drawbox=x=0:y=0:w=320:h=240:color=red:t=fill[bg];"
    "color=c=white:s=40x40:r=25:d=0.6[sq];[bg][sq]overlay=x=40+1000*t:y=360[out0]";

int fallbackClipFrame(const QImage &picture)
{
    if (picture.size() != QSize(640, 480))
        return -1;
    for (int n = 0; n < 15; ++n) {
        const QRgb pixel = picture.pixel(60 + 40 * n, 380);
        if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200)
            return n;
    }
    return -1;
}
