// Times ImageWriter::SaveToFile for each of the nineteen formats and AVIF and JPEG XL on a
// 1920x1080 picture next to the plainest way to the same file: the encoder writing into memory,
// without colour tags or source record, then those bytes written to a new file in the same
// folder (no sync, as the writer does not sync a new file either). SaveToFile writes what a
// snapshot writes, tags and record included; its overhead (tags, record, conversion, temporary
// file, rename) must stay within 10 % of that, so that for the raw formats, where the encoding is
// a copy, the figure is not the file system's. PNG is also set against Qt's default PNG writer,
// on a camera-like picture and on a flat one; AVIF and JPEG XL against avifenc and cjxl at the
// same settings on the same picture (time and size).
//
// Usage: bench_imagewriter [runs] [extension...]   (default 9 runs, a third of that for the
// slow formats; every format and the PNG comparison unless extensions are named)
#include "BenchCommon.h"
#include "platform/imaging/ImageWriter.h"
#include "platform/imaging/ImageWriterEncoders.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Something like a video frame: smooth gradients, hard-edged shapes, fine texture and a little
// sensor noise, so that neither encoder gets an unrealistically easy picture.
QImage framePicture(int grain)
{
    QImage picture(1920, 1080, QImage::Format_RGB888);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-grain, grain);
    for (int y = 0; y < picture.height(); ++y) {
        uchar *pixel = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, pixel += 3) {
            pixel[0] = uchar(std::clamp(x * 255 / 1919 + noise(random), 0, 255));
            pixel[1] = uchar(std::clamp(y * 255 / 1079 + noise(random), 0, 255));
            pixel[2] = uchar(std::clamp(((x ^ y) & 63) * 4 + noise(random), 0, 255));
        }
    }
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(i * 37 % 360, 200, 230));
        painter.drawRect(QRect((i * 173) % 1800, (i * 97) % 1000, 60 + i * 3, 40 + i * 2));
    }
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    painter.drawText(QRect(100, 900, 1700, 120), QStringLiteral("Tessarine 00:01:23.456"));
    return picture;
}

struct Times {
    double wallMs = 0;
    double cpuMs = 0; // this thread's processor time: steadier than wall time on a busy machine
};

Times timed(const std::function<void()> &work)
{
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    QElapsedTimer timer;
    timer.start();
    work();
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    return {wall, (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 9;
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]).toLower();
    QTemporaryDir folder;
    const QImage picture = framePicture(6);

    // Load the plugins and warm the caches once so that no run pays for it.
    for (const QString &extension : ImageWriter::SnapshotExtensions())
        ImageWriter::SaveToFile(picture, folder.filePath("warm." + extension));

    // What a snapshot of a video carries.
    ImageWriter::WriteOptions snapshot;
    snapshot.source = ImageWriter::PictureSource{"/home/user/Videos/holiday 2026.mkv", 41'133'0000, 1234,
                                                 "Tessarine 1.0.0.0"};
    const QStringList extensions = ImageWriter::SnapshotExtensions() + ImageWriter::ModernExtensions();
    for (const QString &extension : extensions) {
        if (!only.isEmpty() && !only.contains(extension))
            continue;
        const ImageWriter::Encoders::Encode encode = ImageWriter::Encoders::forExtension(extension);
        const bool slow = QStringList{"gif", "jp2", "j2k", "pdf", "ps", "tif", "wbmp", "avif", "jxl"}.contains(extension);
        std::vector<double> plain, saved;
        bool ok = true;
        qint64 bytes = 0;
        // Interleaved, so that load from elsewhere falls on both sides alike.
        for (int i = 0; i < (slow ? std::max(3, runs / 3) : runs); ++i) {
            const QString plainName = folder.filePath(QStringLiteral("p%1.%2").arg(i).arg(extension));
            plain.push_back(timed([&] {
                QByteArray memory;
                QBuffer buffer(&memory);
                buffer.open(QIODevice::WriteOnly);
                QString reason;
                ok = encode(picture, buffer, reason) && ok;
                bytes = memory.size();
                QFile file(plainName);
                ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(memory) == memory.size() && ok;
                file.close();
                ok = file.error() == QFileDevice::NoError && ok;
            }).wallMs);
            const QString fileName = folder.filePath(QStringLiteral("a%1.%2").arg(i).arg(extension));
            saved.push_back(timed([&] { ok = ImageWriter::SaveToFile(picture, fileName, {}, snapshot).ok && ok; }).wallMs);
        }
        const double ratio = median(saved) / median(plain);
        Bench::row(QStringLiteral("write %1 1920x1080 (ms)").arg(extension),
                   QStringLiteral("%1 ms%2").arg(median(saved), 0, 'f', 1).arg(ok ? "" : " FAILED"),
                   QStringLiteral("encoder + plain file %1 ms, %2 KiB").arg(median(plain), 0, 'f', 1).arg(bytes / 1024),
                   ratio, "<= 1.1", ok && ratio <= 1.1);
    }

    // AVIF and JPEG XL against the encoders' own tools on the same picture, at the settings ours
    // uses for quality 90: libaom speed 6, 4:4:4, quantizer 6; JPEG XL distance 1.0, effort 7.
    // The tools read the picture from a PNG, which is part of their time.
    const QString source = folder.filePath("source.png");
    QImageWriter(source, "png").write(picture);
    struct Peer {
        const char *extension;
        const char *tool;
        QStringList arguments; // before the input and output names
    };
    const Peer peers[] = {
        {"avif", "avifenc", {"-s", "6", "-j", "all", "--min", "6", "--max", "6", "-y", "444"}},
        {"jxl", "cjxl", {"-q", "90", "-e", "7", "--quiet"}},
    };
    for (const Peer &peer : peers) {
        const QString extension = QString::fromLatin1(peer.extension);
        if (!only.isEmpty() && !only.contains(extension))
            continue;
        std::vector<double> ours, theirs;
        qint64 ourBytes = 0, theirBytes = 0;
        bool ok = true;
        for (int i = 0; i < std::max(3, runs / 3); ++i) {
            const QString mine = folder.filePath(QStringLiteral("ours%1.%2").arg(i).arg(extension));
            ours.push_back(timed([&] { ok = ImageWriter::SaveToFile(picture, mine, {}, snapshot).ok && ok; }).wallMs);
            ourBytes = QFileInfo(mine).size();
            const QString other = folder.filePath(QStringLiteral("tool%1.%2").arg(i).arg(extension));
            theirs.push_back(timed([&] {
                QProcess tool;
                tool.start(QString::fromLatin1(peer.tool), peer.arguments + QStringList{source, other});
                ok = tool.waitForFinished(120000) && tool.exitCode() == 0 && ok;
            }).wallMs);
            theirBytes = QFileInfo(other).size();
        }
        const double speed = median(theirs) / median(ours);
        const double size = double(ourBytes) / double(std::max<qint64>(1, theirBytes));
        Bench::row(QStringLiteral("%1 1920x1080 vs %2 (speed-up)").arg(extension.toUpper(), QLatin1String(peer.tool)),
                   QStringLiteral("%1 ms, %2 KiB%3").arg(median(ours), 0, 'f', 1).arg(ourBytes / 1024).arg(ok ? "" : " FAILED"),
                   QStringLiteral("%1 %2 ms, %3 KiB (size x%4)")
                       .arg(QLatin1String(peer.tool)).arg(median(theirs), 0, 'f', 1).arg(theirBytes / 1024).arg(size, 0, 'f', 2),
                   speed, ">= 0.9, size <= 1.1", ok && speed >= 0.9 && size <= 1.1);
    }

    // PNG against Qt's default writer (libpng, its default level and filters).
    if (!only.isEmpty() && !only.contains(QStringLiteral("png")))
        return 0;
    for (const auto &[label, grain] : {std::pair{"camera-like", 6}, std::pair{"flat", 0}}) {
        const QImage subject = framePicture(grain);
        std::vector<double> ours, qt, oursCpu, qtCpu;
        qint64 oursBytes = 0, qtBytes = 0;
        for (int i = 0; i < runs; ++i) {
            // Processor time of every thread as well: on a busy machine the wall time of a
            // writer that uses both cores says little, the work it did still shows.
            double cpu = Bench::cpuSeconds();
            ours.push_back(timed([&] {
                QByteArray memory;
                QBuffer buffer(&memory);
                buffer.open(QIODevice::WriteOnly);
                QString reason;
                ImageWriter::Encoders::png(subject, buffer, reason);
                oursBytes = memory.size();
            }).wallMs);
            oursCpu.push_back((Bench::cpuSeconds() - cpu) * 1e3);
            cpu = Bench::cpuSeconds();
            qt.push_back(timed([&] {
                QByteArray memory;
                QBuffer buffer(&memory);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter(&buffer, "png").write(subject);
                qtBytes = memory.size();
            }).wallMs);
            qtCpu.push_back((Bench::cpuSeconds() - cpu) * 1e3);
        }
        const double speed = median(qt) / median(ours);
        const double size = double(oursBytes) / double(qtBytes);
        Bench::row(QStringLiteral("PNG vs Qt default, %1 (speed-up)").arg(label),
                   QStringLiteral("%1 ms (cpu %2), %3 KiB").arg(median(ours), 0, 'f', 1).arg(median(oursCpu), 0, 'f', 1).arg(oursBytes / 1024),
                   QStringLiteral("Qt %1 ms (cpu %2), %3 KiB (size x%4)").arg(median(qt), 0, 'f', 1).arg(median(qtCpu), 0, 'f', 1).arg(qtBytes / 1024).arg(size, 0, 'f', 2),
                   speed, ">= 3.0, size <= 1.2", speed >= 3.0 && size <= 1.2);
    }
    return 0;
}
