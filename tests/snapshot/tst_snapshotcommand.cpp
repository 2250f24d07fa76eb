// The SnapShot command on the real main window: where it writes, what it reports, the flash.
#include "ModalHelper.h"
#include "TestFiles.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "platform/controls/StatusPanel.h"
#include "platform/editing/ImageView.h"
#include "platform/skin/SkinData.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Red is x and green is twice y, so no two pixels are alike and a shifted, flipped or cropped
// result can't compare equal. With 160x90 the largest values are 159, 178 and 248, so nothing
// wraps.
QImage testPicture()
{
    QImage img(160, 90, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x, y * 2, (x + y) % 256));
    return img;
}

} // namespace

class TestSnapshotCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void automaticModeWritesTheViewsPicture();
    void automaticModeGoesOnFromTheLastNumber();
    void enterRunsTheSameCommand();
    void flashSequence();
    void secondReportDuringAFlash();
    void missingFolderFallsBackToTheDefault();
    void noPictureWritesNothing_data();
    void noPictureWritesNothing();
    void reportDuringAFlashKeepsTheBeat();
    void panelFollowsTheSkin();
    void saveDialogAddsTheChosenExtensionAndAsksBeforeReplacing();
    void cancelledDialogChangesNothing();
    void manualSaveMovesTheOutputFolder();
    void failedWriteReportsNothing();
    void enterInTheSaveDialogSavesOnce();
    void highBitDepthWritesSixteenBits_data();
    void highBitDepthWritesSixteenBits();
    void snapshotsSayWhatTheyAre();

private:
    // QDir sorts by name unless told otherwise, so callers may compare the result with a list in
    // fixed order. Folders are left out.
    QStringList filesIn(const QString &folder) const { return QDir(folder).entryList(QDir::Files); }
    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
    QString out_;
};

// The view gets a picture directly, so the command can run without a video. HighBitDepth and
// FlipHor are not set here; the test that changes them puts them back itself.
void TestSnapshotCommand::init()
{
    env_ = new TestEnv;
    w_ = testwindow::create(testwindow::Show::Hidden);
    out_ = env_->path() + "/out/";
    QVERIFY(QDir().mkpath(out_));
    Settings.DefaultPath = env_->path() + "/default/";
    QVERIFY(QDir().mkpath(Settings.DefaultPath));
    Settings.SaveMode = false;
    Settings.NeedEdit = false;
    Settings.Path = out_;
    Settings.SaveName = "snapshot";
    Settings.Extension = "png";
    w_->ImageEnView1->Bitmap() = testPicture();
}

// The reverse of the order in init(): the window goes first, while the environment it was created
// in still exists.
void TestSnapshotCommand::cleanup()
{
    delete w_;
    delete env_;
}

void TestSnapshotCommand::automaticModeWritesTheViewsPicture()
{
    w_->ButtonSnapshotClick();
    const QString written = out_ + "snapshot_1.png";
    QCOMPARE(readTestPixels(written), testPicture());
    QCOMPARE(w_->StatusBar1->text(), "Screenshot is saved in " + written);
    QVERIFY(w_->Timer2->isActive());
    QCOMPARE(FlashCount, 0);
    // Never overwrites: the next one takes the next number.
    w_->ButtonSnapshotClick();
    QCOMPARE(filesIn(out_), (QStringList{"snapshot_1.png", "snapshot_2.png"}));
}

// Within a run the numbers go on from the last one taken: the names a scan from 1 would give
// while nothing else changes the folder, and no attempt at every taken name again.
void TestSnapshotCommand::automaticModeGoesOnFromTheLastNumber()
{
    writeTestFile(out_ + "snapshot_1.png", "older");
    writeTestFile(out_ + "snapshot_3.png", "older");
    w_->ButtonSnapshotClick();
    w_->ButtonSnapshotClick();
    QCOMPARE(filesIn(out_), (QStringList{"snapshot_1.png", "snapshot_2.png", "snapshot_3.png", "snapshot_4.png"}));
    writeTestFile(out_ + "snapshot_5.png", "another program's"); // passed over, never replaced
    QFile::remove(out_ + "snapshot_2.png"); // not tried again in this run
    w_->ButtonSnapshotClick();
    QVERIFY(w_->StatusBar1->text().endsWith(out_ + "snapshot_6.png"));
    QCOMPARE(readTestFile(out_ + "snapshot_5.png"), QByteArray("another program's"));
    // Numbers run apart for each extension and base name.
    Settings.Extension = "bmp";
    w_->ButtonSnapshotClick();
    Settings.Extension = "png";
    w_->ButtonSnapshotClick();
    QCOMPARE(filesIn(out_), (QStringList{"snapshot_1.bmp", "snapshot_1.png", "snapshot_3.png", "snapshot_4.png",
                                         "snapshot_5.png", "snapshot_6.png", "snapshot_7.png"}));
}

void TestSnapshotCommand::enterRunsTheSameCommand()
{
    // The key goes to the window itself, which is hidden, so this covers the window's own key
    // handling and not the focus of a child. The file is expected as soon as keyClick returns.
    QTest::keyClick(w_, Qt::Key_Return);
    QCOMPARE(filesIn(out_), QStringList{"snapshot_1.png"});
}

// The ticks are called by hand and no event loop runs between them, so the timer can't add ticks
// of its own and the test need not wait the real 6 x 500 ms = 3 s.
void TestSnapshotCommand::flashSequence()
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor highlight = QApplication::palette().color(QPalette::Light);
    w_->ButtonSnapshotClick();
    QList<QColor> colours;
    for (int tick = 0; tick < 6; ++tick) {
        w_->Timer2Timer();
        colours << w_->StatusBar1->Color();
    }
    QCOMPARE(colours, (QList<QColor>{highlight, face, highlight, face, highlight, face}));
    // The sixth tick both restores the face colour and stops the timer; no seventh is needed.
    QVERIFY(!w_->Timer2->isActive());
    QCOMPARE(w_->Timer2->interval(), 500);
}

// Three ticks leave the panel highlighted in the middle of a flash. The second report must set the
// count back to 0 and get all six ticks; had the count gone on from 3, the loop below would end
// after three.
void TestSnapshotCommand::secondReportDuringAFlash()
{
    const QColor face = QApplication::palette().color(QPalette::Button);
    w_->ButtonSnapshotClick();
    for (int tick = 0; tick < 3; ++tick)
        w_->Timer2Timer();
    w_->ButtonSnapshotClick(); // within three seconds of the first
    QCOMPARE(FlashCount, 0);
    QVERIFY(w_->Timer2->isActive());
    int ticks = 0;
    // The limit of 20 ends the loop if the timer is never stopped, so the test fails on the count
    // and does not hang.
    while (w_->Timer2->isActive() && ticks < 20) {
        w_->Timer2Timer();
        ++ticks;
    }
    QCOMPARE(ticks, 6);
    QCOMPARE(w_->StatusBar1->Color(), face);
    QVERIFY(w_->StatusBar1->text().endsWith("snapshot_2.png"));
}

void TestSnapshotCommand::missingFolderFallsBackToTheDefault()
{
    // This folder was never created. The command is expected to change Settings.Path itself, and
    // not just to divert this one file.
    Settings.Path = env_->path() + "/deleted/";
    w_->ButtonSnapshotClick();
    QCOMPARE(Settings.Path, Settings.DefaultPath);
    QCOMPARE(filesIn(Settings.DefaultPath), QStringList{"snapshot_1.png"});
}

// Both rows run with an empty view; only VideoOpened differs, and it alone picks the message.
void TestSnapshotCommand::noPictureWritesNothing_data()
{
    QTest::addColumn<bool>("videoOpened");
    QTest::addColumn<QString>("message");
    QTest::newRow("no video yet") << false << "There is no picture to save yet. Open a video first.";
    // A skin switch empties the view of an open, paused video.
    QTest::newRow("emptied by a skin switch")
        << true << "There is no picture to save. Play or step the video to show a frame.";
}

void TestSnapshotCommand::noPictureWritesNothing()
{
    QFETCH(bool, videoOpened);
    QFETCH(QString, message);
    w_->VideoOpened = videoOpened;
    w_->ImageEnView1->Clear();
    QString shown;
    // The handler has to be in place before the click, because the message box blocks inside
    // ButtonSnapshotClick() until something closes it. Without a box, shown stays empty and the
    // comparison fails.
    onNextModal([&](QWidget *modal) {
        shown = messageBoxText(modal);
        modal->close();
    });
    w_->ButtonSnapshotClick();
    QCOMPARE(shown, message);
    QVERIFY(filesIn(out_).isEmpty());
    QVERIFY(w_->StatusBar1->text().isEmpty());
}

// After 300 ms at most 200 ms are left of the 500 ms interval. A restarted timer would show nearly
// 500, so the limit of 250 tells the two apart with some slack.
void TestSnapshotCommand::reportDuringAFlashKeepsTheBeat()
{
    w_->ButtonSnapshotClick();
    QTest::qWait(300);
    w_->ButtonSnapshotClick();
    QCOMPARE(FlashCount, 0);
    // The timer runs on: its next tick is still due 500 ms after the first report.
    QVERIFY2(w_->Timer2->remainingTime() <= 250, qPrintable(QString::number(w_->Timer2->remainingTime())));
}

void TestSnapshotCommand::panelFollowsTheSkin()
{
    w_->show();
    const QColor systemFace = w_->StatusBar1->Color();
    // The spy's wait() counts only signals that arrive while it runs, so SkinChanged must come
    // from the event loop after SetActive() has returned. A QVERIFY that fails in here leaves just
    // the lambda; the test function goes on, already marked as failed.
    auto switchSkin = [this](bool on) {
        QSignalSpy changed(w_->SkinData1, &TSkinData::SkinChanged);
        w_->SkinData1->SetActive(on);
        QVERIFY(changed.wait(2000));
    };
    auto flash = [this] {
        w_->ImageEnView1->Bitmap() = testPicture(); // the switch emptied the view
        w_->ButtonSnapshotClick();
        QList<QColor> colours;
        for (int tick = 0; tick < 6; ++tick) {
            w_->Timer2Timer();
            colours << w_->StatusBar1->Color();
        }
        return colours;
    };
    switchSkin(true);
    // Read after the switch, because the skin changes the application's palette and colours taken
    // earlier would be the system's.
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor highlight = QApplication::palette().color(QPalette::Light);
    // If skin and system shared one face colour, the comparisons below would hold even for a panel
    // that ignored the switch.
    QVERIFY(face != systemFace);
    QTRY_COMPARE(w_->StatusBar1->Color(), face);
    // Color() only tells what the panel reports; the grabbed pixel near its right edge shows what
    // it really paints.
    QCOMPARE(w_->StatusBar1->grab().toImage().pixelColor(w_->StatusBar1->width() - 6, 10), face);
    // Three highlights, at 0.5, 1.5 and 2.5 s, and the skin's face at the end.
    QCOMPARE(flash(), (QList<QColor>{highlight, face, highlight, face, highlight, face}));

    switchSkin(false);
    QTRY_COMPARE(w_->StatusBar1->Color(), systemFace);
    QCOMPARE(w_->StatusBar1->grab().toImage().pixelColor(w_->StatusBar1->width() - 6, 10), systemFace);
}

void TestSnapshotCommand::saveDialogAddsTheChosenExtensionAndAsksBeforeReplacing()
{
    Settings.SaveMode = true;
    writeTestFile(out_ + "frame.png", "an older file");
    QImage later(64, 48, QImage::Format_RGB888);
    later.fill(Qt::darkCyan);
    // Saves "frame" with the PNG type chosen; answer is the reply to the question about
    // replacing frame.png. Returns whether the dialog was still open after the question.
    bool asked = false;
    auto save = [&](QMessageBox::StandardButton answer) {
        bool stillOpen = false;
        asked = false;
        onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
            const int png = int(dialog->nameFilters().indexOf(QRegularExpression(".*\\*\\.png.*")));
            types->setCurrentIndex(png);
            emit types->activated(png);
            emit types->textActivated(types->itemText(png));
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText("frame");
            // The video moves on while the dialog is open: the frame shown as it closes is saved.
            w_->ImageEnView1->Bitmap() = later;
            onNextModal([&](QWidget *question) {
                asked = messageBoxText(question).contains("frame.png");
                qobject_cast<QMessageBox *>(question)->button(answer)->click();
            });
            QMetaObject::invokeMethod(dialog, "accept");
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialog->reject();
        });
        w_->ButtonSnapshotClick();
        return stillOpen;
    };
    QVERIFY(save(QMessageBox::No));
    QVERIFY(asked);
    QCOMPARE(readTestFile(out_ + "frame.png"), QByteArray("an older file"));
    QVERIFY(!save(QMessageBox::Yes));
    QVERIFY(asked);
    QCOMPARE(readTestPixels(out_ + "frame.png"), later);
    QCOMPARE(filesIn(out_), QStringList{"frame.png"});
}

void TestSnapshotCommand::cancelledDialogChangesNothing()
{
    Settings.SaveMode = true;
    bool sawDialog = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        sawDialog = dialog != nullptr;
        // absolutePath() drops the trailing slash that out_ carries, so both sides go through
        // QDir.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(out_).absolutePath());
        dialog->reject();
    });
    w_->ButtonSnapshotClick();
    QVERIFY(sawDialog);
    QCOMPARE(Settings.Path, out_);
    QVERIFY(filesIn(out_).isEmpty());
    QVERIFY(w_->StatusBar1->text().isEmpty());
    QVERIFY(!w_->Timer2->isActive());
}

void TestSnapshotCommand::manualSaveMovesTheOutputFolder()
{
    const QString elsewhere = env_->path() + "/elsewhere/";
    QVERIFY(QDir().mkpath(elsewhere));
    Settings.SaveMode = true;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // Typed as a user would; no extension, so the chosen format's is added.
        auto *nameEdit = dialog->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(nameEdit);
        // A full path typed into the name field leads the save out of the folder the dialog opened
        // in.
        nameEdit->setText(elsewhere + "frame");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w_->ButtonSnapshotClick();
    QCOMPARE(Settings.Path, elsewhere);
    // No type is picked here, so the dialog's initial one applies: the file becomes .jpg although
    // Settings.Extension is "png".
    QCOMPARE(filesIn(elsewhere), QStringList{"frame.jpg"});
    QVERIFY(!QImage(elsewhere + "frame.jpg").isNull());

    // The next dialog opens there, and automatic mode writes there too.
    QString openedIn;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // The slash is put back because Settings.Path and elsewhere end in one and absolutePath()
        // does not.
        openedIn = dialog ? QDir(dialog->directory()).absolutePath() + '/' : QString();
        modal->close();
    });
    w_->ButtonSnapshotClick();
    QCOMPARE(openedIn, elsewhere);
    Settings.SaveMode = false;
    w_->ButtonSnapshotClick();
    QVERIFY(filesIn(elsewhere).contains("snapshot_1.png"));
}

void TestSnapshotCommand::failedWriteReportsNothing()
{
    // Both the output folder and the default folder are gone.
    Settings.Path = env_->path() + "/deleted/";
    // init() made this folder; removing it takes away the fallback that
    // missingFolderFallsBackToTheDefault() relies on.
    QVERIFY(QDir(Settings.DefaultPath).removeRecursively());
    QString message;
    onNextModal([&](QWidget *modal) {
        message = messageBoxText(modal);
        modal->close();
    });
    w_->ButtonSnapshotClick();
    QVERIFY(!message.isEmpty());
    QVERIFY(w_->StatusBar1->text().isEmpty());
    QVERIFY(!w_->Timer2->isActive());
}

void TestSnapshotCommand::enterInTheSaveDialogSavesOnce()
{
    // Enter opens the dialog; Enter in the dialog saves and closes it, and the first Enter,
    // travelling on to the main window afterwards, must not start a second snapshot.
    Settings.SaveMode = true;
    // This test depends on how a key press travels between real windows, so unlike most others it
    // needs the window shown and active.
    w_->show();
    QVERIFY(QTest::qWaitForWindowActive(w_));
    int dialogs = 0;
    // A std::function and not auto, because the handler names itself when it registers again for a
    // possible second dialog.
    std::function<void(QWidget *)> typeName = [&](QWidget *modal) {
        auto *nameEdit = modal->findChild<QLineEdit *>("fileNameEdit");
        // A second dialog is closed without saving, so an error shows up as a count of 2 and not
        // as a test that hangs.
        if (++dialogs > 1 || !nameEdit) {
            modal->close();
            return;
        }
        nameEdit->setText(out_ + "by-enter.png");
        QTest::keyClick(nameEdit, Qt::Key_Return);
        onNextModal(typeName, 1000); // a second dialog would be counted here
    };
    onNextModal(typeName);
    QTest::keyClick(w_->ImageEnView1, Qt::Key_Return);
    // Longer than the 1000 given to the second onNextModal(), so a late dialog would still be
    // counted before the checks.
    QTest::qWait(1300);
    QCOMPARE(dialogs, 1);
    QCOMPARE(filesIn(out_), QStringList{"by-enter.png"});
}

// Sixteen bits need both the option and a format that can hold them; the last two rows each take
// away one of these conditions.
void TestSnapshotCommand::highBitDepthWritesSixteenBits_data()
{
    QTest::addColumn<bool>("highBitDepth");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("sixteen");
    QTest::newRow("png") << true << "png" << true;
    QTest::newRow("tif") << true << "tif" << true;
    QTest::newRow("jpg stays 8-bit") << true << "jpg" << false;
    QTest::newRow("option off") << false << "png" << false;
}

void TestSnapshotCommand::highBitDepthWritesSixteenBits()
{
    QFETCH(bool, highBitDepth);
    QFETCH(QString, extension);
    QFETCH(bool, sixteen);
    Settings.HighBitDepth = highBitDepth;
    Settings.Extension = extension;
    Settings.FlipHor = true; // the 16-bit picture gets the view's flips too
    // A 10-bit grey ramp, black at the left, white at the right.
    w_->OpenVideo(fixturePath("gradient10.mkv"));
    QVERIFY(w_->DShow->GraphCreated());
    w_->DShow->Pause();
    w_->DShow->SetPosition(0);
    w_->RefreshFrame();
    w_->ButtonSnapshotClick();
    const QImage written(out_ + "snapshot_1." + extension);
    QVERIFY(!written.isNull());
    // A depth of 64 means four channels of 16 bits.
    QCOMPARE(written.depth() == 64, sixteen);
    // The view held a 160x90 picture from init(), so this size also shows that the file came from
    // the video.
    QCOMPARE(written.size(), QSize(1024, 64));
    // Depth alone would not expose an 8-bit picture stored in a 16-bit file. Such a picture has at
    // most 256 different greens in a row, while the 10-bit ramp over 1024 columns can give more.
    QSet<quint16> levels;
    for (int x = 0; x < written.width(); ++x)
        levels.insert(written.pixelColor(x, 0).rgba64().green());
    if (sixteen)
        QVERIFY(levels.size() > 256);
    // Flipped: white on the left.
    QVERIFY(written.pixelColor(0, 0).red() >= 250);
    // Put back for the tests and rows that follow, since init() leaves both fields as they are.
    Settings.HighBitDepth = false;
    Settings.FlipHor = false;
}

// The window's snapshots carry the colour of the frame and, unless switched off, its source:
// an HDR frame with tone mapping off stays HDR in AVIF; a JPEG of it claims no sRGB profile. What
// they say is the frame shown, also once the video has stopped and its graph is gone.
void TestSnapshotCommand::snapshotsSayWhatTheyAre()
{
    Settings.ToneMap = 1; // Never
    Settings.EmbedSource = true;
    Settings.Quality = 90;
    w_->OpenVideo(fixturePath("hdr-pq-long.mp4"));
    QVERIFY(w_->DShow->GraphCreated());
    w_->DShow->Pause();
    w_->DShow->SetPosition(8'000'000); // 0.8 s: the frame starting there, index 20 at 25 fps
    w_->RefreshFrame();
    QTRY_VERIFY_WITH_TIMEOUT(w_->GoToFrame1->isEnabled(), 10000); // the frame table is in
    Settings.Extension = "avif";
    const auto snapshot = [this](const QString &name) {
        w_->ButtonSnapshotClick();
        return out_ + name;
    };
    const QString avif = snapshot("snapshot_1.avif");
    QByteArray info = runTool("avifdec", {"--info", avif});
    QVERIFY2(info.contains("Bit Depth      : 10") && info.contains("Transfer Char. : 16"), info.constData());
    QByteArray tags = runTool("exiftool", {"-s", "-Source", "-FrameTime", "-FrameIndex", avif});
    QVERIFY2(tags.contains("Source                          : hdr-pq-long.mp4")
                 && tags.contains("FrameTime                       : 0:00:00.800")
                 && tags.contains("FrameIndex                      : 20"),
             tags.constData());

    // Stopped: the view keeps the picture, the file keeps its time and colour (now at 8 bits).
    w_->Stop1Click();
    QVERIFY(!w_->DShow->GraphCreated());
    const QString stopped = snapshot("snapshot_2.avif");
    info = runTool("avifdec", {"--info", stopped});
    QVERIFY2(info.contains("Bit Depth      : 8") && info.contains("Transfer Char. : 16"), info.constData());
    QVERIFY(runTool("exiftool", {"-s", "-FrameTime", stopped}).contains(": 0:00:00.800"));

    Settings.EmbedSource = false;
    Settings.Extension = "jpg";
    tags = runTool("exiftool", {"-G1", "-a", snapshot("snapshot_1.jpg")});
    QVERIFY2(!tags.contains("hdr-pq") && !tags.contains("ICC_Profile"), tags.constData());

    Settings.ToneMap = 0; // tone-mapped to SDR: now the profile says sRGB
    w_->OpenVideo(fixturePath("hdr-pq-long.mp4"));
    w_->DShow->Pause();
    w_->DShow->SetPosition(0);
    w_->RefreshFrame();
    tags = runTool("exiftool", {"-s", "-ProfileDescription", snapshot("snapshot_2.jpg")});
    QVERIFY2(tags.contains(": sRGB"), tags.constData());
}

QTEST_MAIN(TestSnapshotCommand)
#include "tst_snapshotcommand.moc"
