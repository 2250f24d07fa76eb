#pragma once
// Shared by the fuzz targets: a scratch folder of their own, a quiet Qt, and a hard stop on a
// broken invariant (libFuzzer keeps the input that caused it).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Silence(QtMsgType, const QMessageLogContext &, const QString &) {}

// One application object for the whole run; messages are dropped so the log shows findings.
inline void InitQt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (!app) {
        qInstallMessageHandler(Silence);
        app = new QCoreApplication(argc, argv);
    }
}

// A private folder on a memory file system where there is one, removed at exit.
inline QString Scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/tessarine-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tessarine-fuzz-XXXXXX"));
    return dir.path();
}

inline void WriteFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

[[noreturn]] inline void Broken(const char *what)
{
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
