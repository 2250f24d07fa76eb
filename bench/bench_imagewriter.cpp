// Times ImageWriter::SaveToFile for every format on a 1920x1080 picture, and for JPEG and PNG
// compares it with Qt's encoder alone writing into memory with the same settings: the writer's
// overhead (conversion, temporary file, rename) must stay within 10 % of the encoding itself.
//
// Usage: bench_imagewriter [runs]   (default 15 runs for JPEG and PNG, a third of that for the rest)
#include "platform/imaging/ImageWriter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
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
QImage framePicture()
{
    QImage picture(1920, 1080, QImage::Format_RGB888);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3, 3);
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

void encodeIntoMemory(const QImage &picture, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(picture);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir folder;
    const QImage picture = framePicture();

    // Load the plugins and warm the caches once so that no run pays for it.
    for (const QString &extension : ImageWriter::SnapshotExtensions())
        ImageWriter::SaveToFile(picture, folder.filePath("warm." + extension));

    std::printf("1920x1080 RGB888, median of %d runs\n\n", runs);
    std::printf("%-6s %10s %10s %10s %10s %7s %7s\n", "format", "enc wall", "save wall",
                "enc cpu", "save cpu", "wall x", "cpu x");
    bool allWithinTarget = true;
    // New files, as automatic naming writes them; then JPEG replacing one file, which syncs the
    // data to disk before the rename.
    for (const auto &[label, format, quality, replace] :
         {std::tuple{"jpg", "jpeg", 90, false}, std::tuple{"png", "png", -1, false},
          std::tuple{"jpg*", "jpeg", 90, true}}) {
        const QString extension = QString::fromLatin1(label).remove('*');
        std::vector<double> aloneWall, aloneCpu, savedWall, savedCpu;
        bool ok = true;
        // Interleaved, so that load from elsewhere falls on both sides alike.
        for (int i = 0; i < runs; ++i) {
            const Times alone = timed([&] { encodeIntoMemory(picture, format, quality); });
            const QString fileName =
                folder.filePath(QStringLiteral("a%1.%2").arg(replace ? 0 : i).arg(extension));
            const Times saved = timed([&] { ok = ImageWriter::SaveToFile(picture, fileName).ok && ok; });
            aloneWall.push_back(alone.wallMs);
            aloneCpu.push_back(alone.cpuMs);
            savedWall.push_back(saved.wallMs);
            savedCpu.push_back(saved.cpuMs);
        }
        const double wallRatio = median(savedWall) / median(aloneWall);
        const double cpuRatio = median(savedCpu) / median(aloneCpu);
        if (!replace)
            allWithinTarget = allWithinTarget && ok && wallRatio <= 1.1;
        std::printf("%-6s %10.2f %10.2f %10.2f %10.2f %7.3f %7.3f%s\n", label,
                    median(aloneWall), median(savedWall), median(aloneCpu), median(savedCpu),
                    wallRatio, cpuRatio, ok ? "" : "  FAILED");
    }

    std::printf("(jpg*: replacing an existing file)\n\n%-6s %14s %12s\n", "format", "SaveToFile ms", "bytes");
    const int otherRuns = std::max(3, runs / 3);
    for (const QString &extension : ImageWriter::SnapshotExtensions() + QStringList{"webp"}) {
        bool ok = true;
        std::vector<double> wall;
        QString fileName;
        for (int i = 0; i < otherRuns; ++i) {
            fileName = folder.filePath(QStringLiteral("b%1.%2").arg(i).arg(extension));
            wall.push_back(timed([&] { ok = ImageWriter::SaveToFile(picture, fileName).ok && ok; }).wallMs);
        }
        const double saved = median(wall);
        std::printf("%-6s %14.2f %12lld%s\n", qPrintable(extension), saved,
                    QFileInfo(fileName).size(), ok ? "" : "  FAILED");
    }
    std::printf("\nJPEG and PNG within 1.1x of the encoder alone (wall time): %s\n", allWithinTarget ? "yes" : "NO");
    return allWithinTarget ? 0 : 1;
}
