/*
 * Reads and writes test files, strips pictures to plain pixels and runs external programs. Failed
 * reads give empty data and failed programs a warning, while a failed write fails the test.
 */
#include "TestFiles.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY returns from this helper only: the test is marked failed, but its caller runs on.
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
    // An ffmpeg that cannot start lands here as well, since waitForFinished then returns false.
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << ffmpeg.readAllStandardError();
        return false;
    }
    return true;
}

QImage readTestPixels(const QString &path)
{
    return testPixels(QImage(path));
}

QImage testPixels(const QImage &picture)
{
    QImage pixels = picture.convertToFormat(QImage::Format_RGB888);
    // Drops the tag after the conversion and leaves the pixel values as they are.
    pixels.setColorSpace(QColorSpace());
    return pixels;
}

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    bool ran = process.waitForStarted() && process.waitForFinished(60000);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    ran = ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ran)
        qWarning("%s failed (scripts/setup.sh installs it): %s", qPrintable(program),
                 process.readAllStandardError().left(400).constData());
    if (ok)
        *ok = ran;
    return process.readAllStandardOutput() + process.readAllStandardError();
}
