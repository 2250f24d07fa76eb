// What users hand the program when things go wrong: broken and strange videos, settings files of
// the wrong kind, output folders that cannot take a file. Each case must end in a clear message
// or in carrying on; never a crash or a hang, and no file the user had is damaged.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "app/MainWindow.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Closes every modal window that opens while it lives and keeps the message boxes' texts.
class BoxCatcher {
public:
    BoxCatcher()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                texts << messageBoxText(modal);
                modal->close();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

QByteArray flipBits(QByteArray bytes, int every)
{
    for (qsizetype i = 64; i < bytes.size(); i += every)
        bytes[i] = char(bytes[i] ^ 0x5a);
    return bytes;
}

// Sets the 32-bit big-endian field at offset bytes past the first box named box.
void patchBox(QByteArray &bytes, const QByteArray &box, int offset, quint32 value)
{
    const qsizetype at = bytes.indexOf(box);
    QVERIFY(at > 0);
    for (int i = 0; i < 4; ++i)
        bytes[at + 4 + offset + i] = char(value >> (24 - 8 * i));
}

QByteArray picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 37 % 256, y * 91 % 256, (x ^ y) % 256));
    return QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes());
}

QImage noisyPicture(int w, int h)
{
    const QByteArray bits = picture(w, h);
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        memcpy(img.scanLine(y), bits.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
    return img;
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void badVideos_data();
    void badVideos();
    void namedPipeIsRefusedWithoutBlocking();

    void settingsOfAWrongTypeStopTheStartAndStayAsTheyAre_data();
    void settingsOfAWrongTypeStopTheStartAndStayAsTheyAre();
    void settingsGarbageStartsWithDefaults();

    void readOnlyOutputFolder();
    void outputFolderVanishesBehindTheDialog();
    void fullDiskLeavesNoHalfFile();

private:
    // Opens path in the window; the open must come back, and the window must still play a good
    // video afterwards.
    void openAndRecover(const QString &path, QStringList *boxes);
    QString bad(const QString &name) const { return files_->path() + "/" + name; }

    TestEnv *env_ = nullptr;
    QTemporaryDir *files_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
    QString out_;
};

void TestBadInput::initTestCase()
{
    env_ = new TestEnv;
    files_ = new QTemporaryDir;
    const QByteArray mp4 = readTestFile(fixturePath("clip.mp4"));
    QVERIFY(!mp4.isEmpty());

    // Cut mid-stream with the index at the end (lost) and at the front (kept).
    writeTestFile(bad("cut-index-at-end.mp4"), mp4.left(mp4.size() / 2));
    QVERIFY(runFfmpeg({"-i", fixturePath("clip.mp4"), "-c", "copy", "-movflags", "+faststart",
                       bad("faststart.mp4")}));
    const QByteArray faststart = readTestFile(bad("faststart.mp4"));
    writeTestFile(bad("cut-index-at-front.mp4"), faststart.left(faststart.size() / 2));
    writeTestFile(bad("bitflipped.mp4"), flipBits(mp4, 397));
    writeTestFile(bad("bitflipped.avi"), flipBits(readTestFile(fixturePath("clip.avi")), 211));
    writeTestFile(bad("empty.avi"), {});
    writeTestFile(bad("mp4-named.avi"), mp4);
    writeTestFile(bad("text-named.mpg"), "This is not a video.\n");

    // Headers that claim too much: a frame of 40000 x 30000 pixels, and 136 years of video.
    writeTestFile(bad("huge-frame.y4m"),
                  "YUV4MPEG2 W40000 H30000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + QByteArray(4096, '\x80'));
    writeTestFile(bad("big-frame.y4m"),
                  "YUV4MPEG2 W8000 H8000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + QByteArray(65536, '\x80'));
    QByteArray years = faststart;
    patchBox(years, "mvhd", 12, 1);          // time scale: 1 unit a second
    patchBox(years, "mvhd", 16, 0xfffffff0); // duration in it
    writeTestFile(bad("years-in-header.mp4"), years);
    // A real frame stamped 136 years after the others.
    QVERIFY(runFfmpeg({"-i", fixturePath("short.avi"), "-c", "copy", "-bsf:v",
                       "setts=ts=if(eq(N\\,14)\\,PTS+4294967296000\\,PTS)", bad("last-frame-in-years.mkv")}));

    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-c:a", "pcm_s16le", bad("audio-only.avi")}));
    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", bad("audio-only.mp3")}));
    QVERIFY(QDir().mkpath(bad("folder.avi")));
}

void TestBadInput::cleanupTestCase()
{
    delete files_;
    delete env_;
}

void TestBadInput::init()
{
    Settings = TSettings{};
    w_ = new TForm_Tessarine;
    Settings.FirstStart = false;
    Settings.SaveMode = false;
    Settings.NeedEdit = false;
    out_ = env_->path() + "/out/";
    QVERIFY(QDir().mkpath(out_));
    Settings.Path = out_;
    Settings.SaveName = "snapshot";
    Settings.Extension = "png";
    w_->show();
}

void TestBadInput::cleanup()
{
    delete w_;
    w_ = nullptr;
    QDir(out_).removeRecursively();
}

void TestBadInput::openAndRecover(const QString &path, QStringList *boxes)
{
    BoxCatcher catcher;
    w_->DisconnectGraph();
    w_->OpenVideo(path);
    QTest::qWait(300);
    if (w_->VideoOpened)
        QVERIFY2(w_->DurationSec >= 1, qPrintable(QString::number(w_->DurationSec)));
    if (w_->VideoOpened && !w_->MediaPlayerMode) {
        // Whatever it shows can be paused, sought and saved.
        if (w_->Playing())
            w_->ButtonPlayPauseClick();
        w_->ButtonRight1Click();
        w_->ButtonLeft2Click();
        w_->ButtonSnapshotClick();
        const QStringList written = QDir(out_).entryList(QDir::Files);
        if (!written.isEmpty())
            QVERIFY(!QImage(out_ + written.first()).isNull());
    }
    *boxes = catcher.texts;

    w_->DisconnectGraph();
    w_->OpenVideo(fixturePath("clip.avi"));
    QVERIFY(w_->VideoOpened);
    QVERIFY(!w_->MediaPlayerMode);
    QCOMPARE(w_->DurationSec, 8);
    QTRY_VERIFY_WITH_TIMEOUT(w_->ImageEnView1->Bitmap().size() == QSize(320, 240), 5000);
}

void TestBadInput::badVideos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("plays"); // the video graph takes it; otherwise the fallback may
    QTest::newRow("cut, index at the end") << "cut-index-at-end.mp4" << false;
    QTest::newRow("cut, index at the front") << "cut-index-at-front.mp4" << true;
    QTest::newRow("bit-flipped mp4") << "bitflipped.mp4" << false;
    QTest::newRow("bit-flipped avi") << "bitflipped.avi" << false;
    QTest::newRow("zero length") << "empty.avi" << false;
    QTest::newRow("mp4 named .avi") << "mp4-named.avi" << true;
    QTest::newRow("text named .mpg") << "text-named.mpg" << false;
    QTest::newRow("40000 x 30000 frame") << "huge-frame.y4m" << false;
    QTest::newRow("8000 x 8000 frame, data cut") << "big-frame.y4m" << false;
    QTest::newRow("years in the header") << "years-in-header.mp4" << false;
    QTest::newRow("last frame years later") << "last-frame-in-years.mkv" << false;
    QTest::newRow("audio only, avi") << "audio-only.avi" << false;
    QTest::newRow("audio only, mp3") << "audio-only.mp3" << false;
    QTest::newRow("folder named .avi") << "folder.avi" << false;
}

void TestBadInput::badVideos()
{
    QFETCH(QString, file);
    QFETCH(bool, plays);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The timeline of 68 years draws 119 000 labels: seconds here, minutes under the sanitizers.
    if (file == "last-frame-in-years.mkv")
        QSKIP("too slow under the sanitizers");
#endif
#endif
    const QByteArray before = readTestFile(bad(file));
    QStringList boxes;
    openAndRecover(bad(file), &boxes);
    if (QTest::currentTestFailed())
        return;
    if (plays)
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" / ")));
    for (const QString &text : boxes)
        QVERIFY2(!text.trimmed().isEmpty() && text != "Error 0: ", qPrintable(text));
    // Opening never writes to the user's video.
    QCOMPARE(readTestFile(bad(file)), before);
}

void TestBadInput::namedPipeIsRefusedWithoutBlocking()
{
    const QString pipe = bad("pipe.avi");
    QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Should the open ever block on the pipe, a writer that comes and goes lets it fail instead
    // of hanging the test; the time taken shows it.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 150 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            QFile writer(pipe);
            writer.open(QIODevice::WriteOnly);
        }
    });
    QElapsedTimer clock;
    clock.start();
    QStringList boxes;
    openAndRecover(pipe, &boxes);
    done = true;
    unblock.join();
    QVERIFY2(clock.elapsed() < 10000, "opening a named pipe blocked");
}

void TestBadInput::settingsOfAWrongTypeStopTheStartAndStayAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    const QList<QByteArray> texts = {"Language", "Extension", "Path", "SaveName"};
    const QList<QByteArray> numbers = {"FirstStart", "SaveMode", "NeedEdit", "FlipVert", "FlipHor",
                                       "Geometry", "GeomX", "GeomY", "UseSkin"};
    for (const QByteArray &name : texts) {
        QTest::newRow(name + " dword") << "\"" + name + "\"=dword:00000001" << QString(name);
        QTest::newRow(name + " binary") << "\"" + name + "\"=hex:41,00" << QString(name);
        QTest::newRow(name + " multi-text") << "\"" + name + "\"=hex(7):41,00,00,00,00,00" << QString(name);
    }
    for (const QByteArray &name : numbers) {
        QTest::newRow(name + " binary") << "\"" + name + "\"=hex:01" << QString(name);
        QTest::newRow(name + " expandable text") << "\"" + name + "\"=hex(2):31,00,00,00" << QString(name);
        QTest::newRow(name + " qword") << "\"" + name + "\"=hex(b):01,00,00,00,00,00,00,00" << QString(name);
    }
}

void TestBadInput::settingsOfAWrongTypeStopTheStartAndStayAsTheyAre()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    const QByteArray file = "Windows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\r\n"
                            "\"Keep\"=\"me\"\r\n" + line + "\r\n";
    writeTestFile(env_->userSettingsFile(), file);
    delete w_;
    w_ = nullptr;
    // The start ends with the error box of the entry routine: its text names the value.
    try {
        TForm_Tessarine window;
        QFAIL("a value of a refused type was accepted");
    } catch (const SettingsError &e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(text.contains("\"" + name + "\"") && text.contains(env_->userSettingsFile()), qPrintable(text));
    }
    QCOMPARE(readTestFile(env_->userSettingsFile()), file);
    QFile::remove(env_->userSettingsFile());
}

void TestBadInput::settingsGarbageStartsWithDefaults()
{
    QByteArray garbage = "\xff\xfe\x00garbage [HKEY_CURRENT_USER\\Software\n\"Path\"=\"unterminated\n"
                         "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\n"
                         "\"Geometry\"=dword:zz\n\"GeomX\"=hex:1,2,3\n\"SaveMode\"\n=\"\"\n";
    garbage += picture(64, 8);
    writeTestFile(env_->userSettingsFile(), garbage);
    delete w_;
    Settings = TSettings{};
    w_ = new TForm_Tessarine;
    QCOMPARE(Settings.Path, Settings.DefaultPath);
    QCOMPARE(Settings.Geometry, 0);
    QCOMPARE(Settings.GeomX, 3);
    // The close writes a whole, readable file again.
    Settings.GeomX = 7;
    w_->close();
    delete w_;
    w_ = nullptr;
    Settings = TSettings{};
    LoadSettings();
    QCOMPARE(Settings.GeomX, 7);
}

void TestBadInput::readOnlyOutputFolder()
{
    // Permissions do not stop the superuser (as on most CI machines); a folder of the kernel's
    // read-only file system does.
    const bool root = geteuid() == 0;
    const QString folder = root ? QStringLiteral("/sys/") : out_;
    if (!root)
        QVERIFY(QFile(out_).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    Settings.Path = folder;
    w_->ImageEnView1->Bitmap() = noisyPicture(64, 48);
    QString box;
    onNextModal([&](QWidget *modal) {
        box = messageBoxText(modal);
        modal->close();
    });
    w_->ButtonSnapshotClick();
    QFile(out_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(!box.isEmpty(), "no message for a read-only folder");
    QVERIFY(!QFile::exists(folder + "snapshot_1.png"));
    QVERIFY(QDir(out_).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(!w_->StatusBar1->text().contains(folder));
}

void TestBadInput::outputFolderVanishesBehindTheDialog()
{
    Settings.SaveMode = true;
    w_->ImageEnView1->Bitmap() = noisyPicture(64, 48);
    const QString doomed = env_->path() + "/doomed/";
    QVERIFY(QDir().mkpath(doomed));
    Settings.Path = doomed;
    QString box;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QVERIFY(QDir(doomed).removeRecursively());
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("shot.png");
        onNextModal([&](QWidget *next) {
            box = messageBoxText(next);
            next->close();
        });
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w_->ButtonSnapshotClick();
    QVERIFY2(!box.isEmpty(), "no message for a folder that is gone");
    QVERIFY(!QFile::exists(doomed + "shot.png"));
    QVERIFY(!w_->StatusBar1->text().contains("shot.png"));
}

void TestBadInput::fullDiskLeavesNoHalfFile()
{
    // The disk is "full" past 64 KiB for this process: writes beyond fail with EFBIG instead of
    // a signal. Snapshots the user already has must come through untouched.
    writeTestFile(out_ + "snapshot_1.bmp", "an earlier snapshot");
    Settings.Extension = "bmp";
    w_->ImageEnView1->Bitmap() = noisyPicture(400, 300); // 360 KB as a bitmap
    QString box;
    onNextModal([&](QWidget *modal) {
        box = messageBoxText(modal);
        modal->close();
    });
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    w_->ButtonSnapshotClick();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(!box.isEmpty(), "no message for a full disk");
    QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList{"snapshot_1.bmp"});
    QCOMPARE(readTestFile(out_ + "snapshot_1.bmp"), QByteArray("an earlier snapshot"));
    QVERIFY(!w_->StatusBar1->text().contains("snapshot_2"));
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
