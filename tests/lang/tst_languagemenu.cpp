// The Language menu, switching language in the running main window with the shipped files, and
// the template writer.
#include "FrameIndex.h"
#include "LangFiles.h"
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestWindow.h"
#include "app/MainWindow.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/DvdWindow.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/RecomWindow.h"
#include "lang/LangChanger.h"
#include "lang/LangFile.h"
#include "lang/LanguageMenu.h"
#include "platform/editing/ImageView.h"
#include "platform/editing/PreviewsDialog.h"
#include "platform/controls/OpenDialog.h"
#include "platform/props/Props.h"
#include "platform/controls/StatusPanel.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/OptionsDialog.h"
#include "settings/SetPositionDialog.h"
#include "settings/Settings.h"
#include "snapshot/EditWindow.h"

#include <QAction>
#include <QDirIterator>
#include <QLayout>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

namespace {

// Texts are taken in menu order with the "+ " mark left in, so one comparison checks the sorting,
// the set of items and which one is marked.
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

// Looks an item up by its status tip, because the visible text gains "+ " when the language
// becomes current. Returns null when nothing matches, and the tests trigger the result unchecked,
// so the language file has to be in the folder before the main window is built.
QAction *item(const QMenu *menu, const QString &hint)
{
    for (QAction *a : menu->actions()) {
        if (a->statusTip() == hint)
            return a;
    }
    return nullptr;
}

// Every text a translator may replace on window: its own and its components' text properties
// and list items.
QStringList textsOf(QObject *window)
{
    // The window comes first and its components follow in the order Props gives them, so two lists
    // taken from the same window can be compared whole, as switchingToRussianAndBack() does.
    QStringList out;
    QList<QObject *> objects{window};
    objects += Props::Components(window);
    for (QObject *o : objects) {
        for (const Props::Info &p : Props::List(o)) {
            // Name identifies an object in code and in the template's keys; it is not shown to the
            // user.
            if (p.name == "Name")
                continue;
            // A text that cannot be read adds an empty entry, which languageNeutral() accepts,
            // while a list that cannot be read adds nothing. ExcludeProperties is left out because
            // it holds property names, not words for the user.
            if (p.kind == Props::Kind::Text)
                out << Props::ReadText(o, p.name).value_or(QString());
            else if (p.kind == Props::Kind::StringList && p.name != "ExcludeProperties")
                out << Props::ReadList(o, p.name).value_or(QStringList());
        }
    }
    return out;
}

// Texts a Russian window may show as they are: Russian ones, and symbols, numbers, names and
// paths without an English word in them.
bool languageNeutral(const QString &text)
{
    // A single Cyrillic letter is enough for a text to pass, so a half-translated sentence is not
    // caught here; the tests compare important texts in full.
    static const QRegularExpression cyrillic("[\\x{0400}-\\x{04FF}]");
    // Two Latin letters in a row count as a word. "4 : 3" and "%" therefore pass without being
    // listed, while "Ok" and "Open File" fail.
    static const QRegularExpression word("[A-Za-z]{2,}");
    // Product names stay as they are; so does the legal notice, as Russian programs print it.
    static const QStringList neutral{"LNG", "X : Y", "_lng", "snapshot", "(JP2) JPEG2000", "(PDF) Adobe PDF",
                                     "(PCX) PaintBrush", "(JXL) JPEG XL", "\"Orbelle\"", "K-Lite Codec Pack", "K-Lite Mega Codec",
                                     "RGB", "HSV", "HSL"};
    // The conditions are alternatives, and one is enough. A slash or an at sign accepts the whole
    // text, whatever words stand around it.
    return cyrillic.match(text).hasMatch() || !word.match(text).hasMatch() || neutral.contains(text)
           || text.startsWith("Tessarine") || text.contains('/') || text.contains('@')
           || text.startsWith("Copyright \u00a9 ") || text.contains(" Portable ") || text.contains("Wireless Bitmap");
}

} // namespace

// Every test gets its own empty language folder from init(), fills it, and only then builds a main
// window, since the menu is filled from the folder during construction. Settings is global and
// outlives each test, so a test sets the fields it depends on itself. Most tests then trigger menu
// items and read the texts back from the live widgets.
class TestLanguageMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase()
    {
        // The last test's folder is still there, because init() deletes only the folder of the
        // test before. The environment was created first and goes last.
        delete dir_;
        delete env_;
    }
    // Qt Test calls this before each test function and again before each data row, so the paused
    // and playing rows do not share a folder.
    void init();
    void menuListsTheFolder();
    void namesCompareExactly();
    void switchingToRussianAndBack();
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once for each row.
    void switchKeepsTheOpenVideo_data();
    void switchKeepsTheOpenVideo();
    void nextWindowsOpenInTheNewLanguage();
    void informationWindowsOpenInRussian();
    void editWindowAndItsPreviewsOpenInRussian();
    void switchingBackLeavesUnlistedTexts();
    void messagesOfOurOwnAreTranslated();
    void openDialogFilter();
    void templateWriter();
    void templateSkipsDictionaryTextsAndSharesLngControls();
    void labelsFitTheirTextsInEveryWindow();
    void fileListedInAnyLetterCaseOpens();
    void shippedFilesHoldNoBareLine();

private:
    // Created once in initTestCase() and kept for the whole run, unlike dir_, which is replaced
    // before each test.
    TestEnv *env_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    // Has no slash at its end, so callers add one. The path holds only until the next init(),
    // which deletes the folder.
    QString folder() const { return dir_->path(); }
    void copyShipped(const QString &name)
    {
        // QFile::copy does not overwrite, so a name can be copied only once per test. On failure
        // QVERIFY leaves just this helper: the failure is recorded, but the calling test runs on.
        QVERIFY(QFile::copy(QString(TESSARINE_BIN_DIR) + "/" + name, folder() + "/" + name));
    }
};

void TestLanguageMenu::initTestCase()
{
    env_ = new TestEnv;
}

void TestLanguageMenu::init()
{
    // Deleting the QTemporaryDir removes the folder with its files, so no language file leaks into
    // the next test. On the first call dir_ is null and the delete does nothing.
    delete dir_;
    dir_ = new QTemporaryDir;
    // Must come before any window is built, or the menu and the first translation would look in
    // another folder.
    SetLanguageFolder(dir_->path());
    // Switching language stores the choice here, so without this reset a test would start in the
    // language its predecessor ended with.
    Settings.Language = "English";
}

void TestLanguageMenu::menuListsTheFolder()
{
    // The names are given out of order and in mixed case: the menu has to sort them ignoring case,
    // with "deutsch" before "English", and to leave out readme.txt.
    for (const QString &name : QStringList{"Russian.lng", "English.lng", "deutsch.lng", "Zulu.lng", "readme.txt"})
        writeLangFile(folder() + "/" + name, {});
    // A directory with the right ending is listed as well, because the expected captions below
    // include "Folder".
    QDir(folder()).mkdir("Folder.lng");
    QFile::setPermissions(folder() + "/Zulu.lng", QFile::ReadOwner); // read-only files count too

    QMenu language;
    // Index 0 is the flag for English and index 1 the flag for Russian, as the icon checks below
    // show.
    const QList<QPixmap> flags = LanguageMenu::FlagImages();
    QCOMPARE(flags.size(), 2);
    QCOMPARE(flags.at(0).size(), QSize(18, 12));
    QCOMPARE(flags.at(1).size(), QSize(18, 12));
    // The third argument is the current language. Its item gets the "+ " but keeps its place under
    // R, so sorting goes by the bare name.
    const QList<QAction *> items = LanguageMenu::Build(&language, folder(), "Russian", flags);
    QCOMPARE(captions(&language), QStringList({"deutsch", "English", "Folder", "+ Russian", "Zulu"}));
    QCOMPARE(items.size(), 5);
    for (QAction *a : items) {
        QCOMPARE(a->parent(), &language);
        QVERIFY(a->isCheckable());
        // Even the current language starts unchecked: the "+ " in the text is what marks it, not
        // the check state.
        QVERIFY(!a->isChecked());
        QVERIFY(a->objectName().isEmpty()); // owned by the menu, so no window translates them
    }
    // The double negative comes down to isNull(): a language other than English and Russian has no
    // flag, just as "Zulu" below has none.
    QVERIFY(!items.at(0)->icon().isNull() == false);
    QCOMPARE(items.at(1)->icon().pixmap(18, 12).toImage(), flags.at(0).toImage());
    QCOMPARE(items.at(3)->icon().pixmap(18, 12).toImage(), flags.at(1).toImage());
    QVERIFY(items.at(4)->icon().isNull());
    // The US flag is striped red and white, the Russian one white, blue, red from the top.
    const QImage ru = flags.at(1).toImage();
    // Rows 1, 6 and 10 of the 12 fall into the top, middle and bottom stripe. The white is
    // compared exactly, while blue and red only need a strong channel, so their shade may change.
    QCOMPARE(QColor(ru.pixel(9, 1)), QColor(Qt::white));
    QVERIFY(QColor(ru.pixel(9, 6)).blue() > 150);
    QVERIFY(QColor(ru.pixel(9, 10)).red() > 150);
    QVERIFY(QColor(flags.at(0).toImage().pixel(15, 0)).red() > 150);

    // Marking works on the finished menu: the old item loses its "+ " and the new one gains it,
    // with no rebuild and no change of order.
    LanguageMenu::Mark(&language, "Zulu");
    QCOMPARE(captions(&language), QStringList({"deutsch", "English", "Folder", "Russian", "+ Zulu"}));
    // Both the mark and the mnemonic ampersand are stripped, so a caption leads back to the plain
    // language name.
    QCOMPARE(LanguageMenu::LanguageOf("+ Fr&ench"), "French");
}

void TestLanguageMenu::namesCompareExactly()
{
    // init() has set the language to "English", which differs from this file's name only in its
    // first letter. That must not count as a match for the mark, the flag or the file that is
    // read.
    writeLangFile(folder() + "/english.lng", {"[LngCaptions]", "Open File=Open it"});
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    QCOMPARE(captions(main.Language1), QStringList({"english"}));
    QAction *english = main.Language1->actions().constFirst();
    QVERIFY(english->icon().isNull());
    QCOMPARE(main.ButtonOpen->text(), "Open File"); // "English" names no file here

    // Triggering a checkable action flips its check state by itself. That is why the item is
    // checked after one click and unchecked after the second, while the "+ " stays.
    english->trigger();
    QCOMPARE(Settings.Language, "english");
    QCOMPARE(english->text(), "+ english");
    QVERIFY(english->isChecked());
    QCOMPARE(main.ButtonOpen->text(), "Open it");
    english->trigger(); // the current language again: still marked, the check mark toggles
    QCOMPARE(english->text(), "+ english");
    QVERIFY(!english->isChecked());
}

void TestLanguageMenu::switchingToRussianAndBack()
{
    copyShipped("English.lng");
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    // Taken before the first switch and compared whole at the end, so a single text that does not
    // find its way back to English fails the test.
    const QStringList english = textsOf(&main);
    QCOMPARE(captions(main.Language1), QStringList({"+ English", "Russian"}));

    item(main.Language1, "Russian")->trigger();
    QCOMPARE(Settings.Language, "Russian");
    QCOMPARE(captions(main.Language1), QStringList({"English", "+ Russian"}));
    QCOMPARE(main.ButtonOpen->text(), "Открыть файл");
    QCOMPARE(main.ButtonPlayPause->text(), "Пуск");
    QCOMPARE(main.Language1->title(), "Язык");
    // Messages are looked up by their English wording, so changing a sentence in the code without
    // changing the language file loses its translation.
    QCOMPARE(main.LangChanger1->TranslateMessage("Screenshot is saved in"), "Снимок сохранён в файл");
    QCOMPARE(main.LangChanger1->TranslateMessage("Pause"), "Пауза");
    // Goes over all texts of the window, so a newly added control without a Russian entry fails
    // here even if no line above names it.
    for (const QString &text : textsOf(&main))
        QVERIFY2(languageNeutral(text), qPrintable("still English: " + text));
    // Qt's own dialogs speak Russian too: the open dialog and the message boxes' buttons.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), "Перейти к:");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");

    item(main.Language1, "English")->trigger();
    QCOMPARE(textsOf(&main), english);
    // QCoreApplication::translate returns the source text when no installed translator knows it.
    // Getting "Look in:" back shows that the Russian Qt translation no longer applies after the
    // switch.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

void TestLanguageMenu::switchKeepsTheOpenVideo_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("paused") << false;
    QTest::newRow("playing") << true;
}

void TestLanguageMenu::switchKeepsTheOpenVideo()
{
    // Started with one file, another opened since and moved into: a switch keeps the one open,
    // where it is, playing or not, and the status panel's report follows the language.
    QFETCH(bool, playing);
    copyShipped("English.lng");
    copyShipped("Russian.lng");
    // The window is created hidden so that CommandLineFile can be set before show(); the
    // QTRY_VERIFY below then waits in the event loop until the video has opened.
    std::unique_ptr<TForm_Tessarine> main(testwindow::create(testwindow::Show::Hidden));
    main->CommandLineFile = fixturePath("clip.avi");
    main->show();
    QTRY_VERIFY(main->VideoOpened);
    QCOMPARE(main->OpenImageEnDialog1->FileName, fixturePath("clip.avi"));
    // A second file, different from the command line's, tells a kept video apart from one that the
    // switch reopened from CommandLineFile.
    testwindow::openFixture(*main, "clip.mp4");
    // Paused before seeking, so the position stays at exactly 5 seconds and the frame can be
    // checked by number.
    testwindow::pause(*main);
    main->PositionSec = 5.0f;
    main->SeekToPosition();
    // The fixture carries its frame number in the picture: 5.0 s at 25 frames per second is frame
    // 125. The same number is expected after the switch in the paused row.
    QCOMPARE(readFrameIndex(main->ImageEnView1->Bitmap()), 125);
    // The label is filled in some time after the seek, hence the wait. It has to show frame 125
    // before the switch for the Russian label to be checked afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(main->LabelFrame->text().startsWith("Frame 125 "), 10000);
    // Leaves a report in the status bar, so the switch has a message on display that it must
    // translate in place.
    main->CopyPictureClick();
    QCOMPARE(main->StatusBar1->text(), "Copied to the clipboard");
    if (playing)
        main->ButtonPlayPauseClick();
    const QString caption = main->windowTitle();

    item(main->Language1, "Russian")->trigger();
    QCOMPARE(main->OpenImageEnDialog1->FileName, fixturePath("clip.mp4"));
    QCOMPARE(main->windowTitle(), caption);
    QCOMPARE(main->Playing(), playing);
    // The button names what a click will do, so it reads "Пауза" while the video plays and "Пуск"
    // while it is paused.
    QCOMPARE(main->ButtonPlayPause->text(), playing ? "Пауза" : "Пуск");
    QCOMPARE(main->StatusBar1->text(), "Снимок скопирован в буфер обмена");
    if (playing) {
        QCOMPARE(main->DShow->State(), VideoGraph::gsRunning);
        // Playback goes on during the switch, so only a lower bound holds here; the paused row can
        // demand exactly 5.0. A restart from the beginning would fall below it.
        QVERIFY(main->PositionSec >= 5.0f);
    } else {
        QCOMPARE(main->DShow->State(), VideoGraph::gsPaused);
        QCOMPARE(main->PositionSec, 5.0f);
        QCOMPARE(readFrameIndex(main->ImageEnView1->Bitmap()), 125);
        // The frame's label is in the status bar too: it speaks the new language at once.
        QVERIFY2(main->LabelFrame->text().startsWith(QString::fromUtf8("Кадр 125 ")),
                 qPrintable(main->LabelFrame->text()));
    }
}

void TestLanguageMenu::nextWindowsOpenInTheNewLanguage()
{
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    item(main.Language1, "Russian")->trigger();
    // These windows are built and translated by hand, without being opened, so all their texts can
    // be checked without a modal loop. The casts give the two types one element type for the list.
    for (QWidget *window : {static_cast<QWidget *>(new TFormOptions(&main)),
                            static_cast<QWidget *>(new TFormSetPosition(&main))}) {
        main.TranslateWindow(window);
        for (const QString &text : textsOf(window))
            QVERIFY2(languageNeutral(text), qPrintable(window->objectName() + " still English: " + text));
        delete window;
    }
    // Through the real handler: the Options window opens in Russian.
    QString caption, group;
    // The hook has to be set before the click, because the handler does not return until the
    // dialog is closed. reject() inside the hook is what lets ButtonOptionsClick() come back.
    onNextModal([&](QWidget *modal) {
        caption = modal->windowTitle();
        group = static_cast<TFormOptions *>(modal)->GroupBox1->title();
        static_cast<QDialog *>(modal)->reject();
    });
    main.ButtonOptionsClick();
    QCOMPARE(caption, "Настройки");
    QCOMPARE(group, "Сохранение");
}

// Each information window through its own handler, as the user opens it after choosing Russian:
// nothing English is left, and a few texts read as a Russian user expects.
void TestLanguageMenu::informationWindowsOpenInRussian()
{
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    item(main.Language1, "Russian")->trigger();
    // Pairs a menu handler with the caption its window should have and one text to probe. The
    // probe is a function because each window type keeps its text in a different member.
    struct Case {
        void (TForm_Tessarine::*open)();
        QString caption;
        std::function<QString(QWidget *)> probe;
        QString probed;
    };
    const QList<Case> cases{
        {&TForm_Tessarine::ButtonOpenDVDClick, "Открыть DVD",
         [](QWidget *w) { return static_cast<TFormDVD *>(w)->DownloadButton->text(); }, "Скачать"},
        {&TForm_Tessarine::Recommendations1Click, "Рекомендации",
         [](QWidget *w) { return static_cast<TFormRecom *>(w)->LabelOr->text(); }, "или"},
        {&TForm_Tessarine::Help2Click, "Справка",
         [](QWidget *w) { return static_cast<TFormHelp *>(w)->GroupBox1->title(); }, "Как пользоваться"},
        {&TForm_Tessarine::About1Click, "О программе",
         [](QWidget *w) { return static_cast<TFormAbout *>(w)->LabelRights->text(); }, "Все права защищены."},
    };
    for (const Case &c : cases) {
        QString caption, probed;
        QStringList texts;
        // Texts are only collected in here and checked after the window has closed. A failing
        // QVERIFY would return from the lambda alone, skip close() and leave the handler waiting.
        onNextModal([&](QWidget *modal) {
            caption = modal->windowTitle();
            probed = c.probe(modal);
            texts = textsOf(modal);
            modal->close();
        });
        (main.*c.open)();
        QCOMPARE(caption, c.caption);
        QCOMPARE(probed, c.probed);
        for (const QString &text : texts)
            QVERIFY2(languageNeutral(text), qPrintable(c.caption + " still English: " + text));
    }

    // The Russian guide that cannot be read is reported in Russian too.
    QTemporaryDir here;
    // The current directory belongs to the whole process, so it is put back before the message is
    // compared; a failing QCOMPARE returns from the test at once.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    // A named pipe exists and its owner may read it, but it is not a regular file. The help window
    // therefore finds the guide and has to refuse it for its kind, not for being absent or
    // forbidden.
    QCOMPARE(mkfifo("russian_help.txt", 0600), 0);
    QString message;
    onNextModal([&](QWidget *modal) {
        message = messageBoxText(modal);
        modal->close();
    });
    main.Help2Click();
    QDir::setCurrent(before);
    QCOMPARE(message, "Не удаётся открыть файл \"" + here.path() + "/russian_help.txt\". Это не обычный файл.");
}

// The Edit window as a snapshot opens it, and the previews dialog of each of its two commands.
void TestLanguageMenu::editWindowAndItsPreviewsOpenInRussian()
{
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    item(main.Language1, "Russian")->trigger();
    // With NeedEdit set, ButtonSnapshotClick() opens the Edit window on the picture;
    // messagesOfOurOwnAreTranslated() clears it to reach the writing of the file directly.
    Settings.NeedEdit = true;
    Settings.SaveMode = false;
    Settings.Path = folder() + "/";
    Settings.SaveName = "snapshot";
    Settings.Extension = "png";
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    // No video is opened in this test. A picture placed in the view is enough for the snapshot
    // command to go ahead.
    main.ImageEnView1->Bitmap() = picture;

    // Holds copies of the strings, since the dialog itself has closed by the time they are
    // checked. Tab captions are kept apart because they are read from the tab widget page by page.
    struct Seen {
        QString caption;
        QStringList texts, tabs;
    };
    QString editCaption, save;
    QStringList editTexts;
    QList<Seen> previews;
    // Waits for the previews dialog above the Edit window, notes what it shows and closes it.
    std::function<void(QWidget *)> onPreviews = [&](QWidget *modal) {
        auto *dialog = qobject_cast<TFormPreviews *>(modal);
        // The modal handed over may still be the Edit window underneath. In that case the hook is
        // set once more and nothing is recorded.
        if (!dialog) {
            onNextModal(onPreviews);
            return;
        }
        Seen seen{dialog->windowTitle(), textsOf(dialog), {}};
        for (int i = 0; i < dialog->PageControl1->count(); ++i)
            seen.tabs << dialog->PageControl1->tabText(i);
        previews << seen;
        dialog->reject();
    };
    // Runs inside the Edit window's modal loop. Each command opens a further modal on top, so
    // onPreviews is set before each trigger, and trigger() returns only once that dialog is
    // rejected.
    onNextModal([&](QWidget *modal) {
        auto *edit = qobject_cast<TFormEdit *>(modal);
        QVERIFY(edit);
        editCaption = edit->windowTitle();
        save = edit->ButtonSave->text();
        editTexts = textsOf(edit);
        for (QAction *command : {edit->ColorAdjust1, edit->Effects1}) {
            onNextModal(onPreviews);
            command->trigger();
        }
        edit->reject();
    });
    main.ButtonSnapshotClick();

    QCOMPARE(editCaption, "Редактирование");
    QCOMPARE(save, "Сохранить");
    for (const QString &text : editTexts)
        QVERIFY2(languageNeutral(text), qPrintable("Edit window still English: " + text));
    // Exactly one dialog per command, in the order triggered: entry 0 belongs to Color Adjust and
    // entry 1 to Effects.
    QCOMPARE(previews.size(), 2);
    QCOMPARE(previews[0].tabs.value(0), "Контраст");
    QCOMPARE(previews[1].tabs.value(0), "Свой фильтр");
    for (const Seen &seen : previews) {
        QCOMPARE(seen.caption, "Предпросмотр");
        for (const QString &text : seen.texts + seen.tabs)
            QVERIFY2(languageNeutral(text), qPrintable("previews still English: " + text));
    }
}

void TestLanguageMenu::switchingBackLeavesUnlistedTexts()
{
    // Translation works on the text now shown, not on the designed one. "Fit" becomes "Passend"
    // and this file turns it back, but "Open File" becomes "Öffnen", which has no entry here, so
    // it stays.
    writeLangFile(folder() + "/English.lng", {"[LngCaptions]", "Passend=Fit"});
    writeLangFile(folder() + "/Russian.lng", {"[LngCaptions]", "Fit=Passend", "Open File=Öffnen"});
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    item(main.Language1, "Russian")->trigger();
    item(main.Language1, "English")->trigger();
    QCOMPARE(main.ButtonFit->text(), "Fit");
    QCOMPARE(main.ButtonOpen->text(), "Öffnen");

    // A language whose file has gone since start: marked all the same, texts stay.
    QFile::remove(folder() + "/Russian.lng");
    item(main.Language1, "Russian")->trigger();
    QCOMPARE(Settings.Language, "Russian");
    QCOMPARE(captions(main.Language1), QStringList({"English", "+ Russian"}));
    QCOMPARE(main.ButtonFit->text(), "Fit");
}

void TestLanguageMenu::messagesOfOurOwnAreTranslated()
{
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    item(main.Language1, "Russian")->trigger();
    QString text;
    // Shared by all the cases below. It overwrites text each time, and onNextModal() serves one
    // window, so it is set again before each action.
    const auto capture = [&text](QWidget *modal) {
        text = messageBoxText(modal);
        modal->close();
    };
    onNextModal(capture);
    main.ButtonSnapshotClick(); // nothing opened yet
    QCOMPARE(text, "Сохранять пока нечего: сначала откройте видео.");
    QCOMPARE(main.LangChanger1->TranslateMessage(
                 "Some settings could not be read; their defaults apply. The settings file as it was is kept as"),
             "Часть настроек прочитать не удалось, для них действуют значения по умолчанию. Файл настроек в прежнем "
             "виде сохранён как");

    main.VideoOpened = true; // open, but the view was emptied (a skin switch does that)
    onNextModal(capture);
    main.ButtonSnapshotClick();
    QCOMPARE(text, "Сохранять нечего: кадр не показан. Запустите видео или перейдите на соседний кадр.");

    onNextModal(capture);
    main.OpenVideo(folder() + "/missing.avi");
    // Only the start and the end are fixed; what stands between them is left open.
    QVERIFY2(text.startsWith("Ошибка ") && text.endsWith("Файл не найден."), qPrintable(text));

    // A snapshot that cannot be written: the sentence and its reason, the file name put in as it is.
    QImage picture(32, 24, QImage::Format_RGB888);
    picture.fill(Qt::red);
    // With a picture in the view the snapshot gets past the two refusals above and reaches the
    // writing of the file.
    main.ImageEnView1->Bitmap() = picture;
    Settings.NeedEdit = false;
    Settings.SaveMode = false;
    Settings.Path = folder() + "/";
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name, so the write fails even though the folder exists and is writable.
    Settings.SaveName = QString(300, u'x');
    Settings.Extension = "png";
    onNextModal(capture);
    main.ButtonSnapshotClick();
    QVERIFY2(text.startsWith("Не удалось записать снимок в файл \"" + folder() + "/xxx")
                 && text.endsWith("\": слишком длинное имя файла."),
             qPrintable(text));
}

void TestLanguageMenu::openDialogFilter()
{
    // Descriptions and patterns alternate between the bars, which makes six entries, numbered 0 to
    // 5. The patterns of one entry are separated by semicolons.
    const QString designed = "Compressed video (AVI;MPG;MPEG;VOB;WMV)|*.avi;*.mpg;*.vob;*.mpeg;*.wmv|"
                             "MPEG files (*.mpg)|*.mpg;*.mpeg|DVD files (*.vob)|*.vob|AVI files (*.avi)|*.avi|"
                             "WMV files (*.wmv)|*.wmv|All files (*.*)|*.*";
    {
        TForm_Tessarine main; // no language file: the designed filter
        Settings.FirstStart = false; // no first-start dialog in the way
        QCOMPARE(main.OpenImageEnDialog1->Filter, designed);
    }
    // Copied only after the first window has gone, so that one had no language file to read and
    // kept the designed filter.
    copyShipped("English.lng");
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    // The five designed patterns come first, in their old order, followed by twelve newer ones.
    // The comparison is by position, so both language files must list them in this order.
    const QStringList wanted{"*.avi", "*.mpg", "*.vob", "*.mpeg", "*.wmv", "*.mp4", "*.m4v", "*.mov", "*.mkv",
                             "*.webm", "*.ts", "*.m2ts", "*.mts", "*.flv", "*.3gp", "*.ogv", "*.mxf"};
    for (const QString &language : QStringList{"English", "Russian"}) {
        item(main.Language1, language)->trigger();
        const QString filter = main.OpenImageEnDialog1->Filter;
        QCOMPARE(OpenDialog::FilterPatterns(filter, 0), wanted);
        // Only entry 0 is widened by the language files. Entries 1 to 5 may change their
        // description but must keep their patterns.
        for (int entry = 1; entry < 6; ++entry)
            QCOMPARE(OpenDialog::FilterPatterns(filter, entry), OpenDialog::FilterPatterns(designed, entry));
    }
    QVERIFY(main.OpenImageEnDialog1->Filter.startsWith("Видеофайлы"));
}

void TestLanguageMenu::templateWriter()
{
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    main.ButtonLangClick();
    const QString native = folder() + "/Native.lng";
    const QStringList first = readLangFile(native);
    // The file starts with the UTF-16 little-endian byte order mark.
    QVERIFY(readBytes(native).startsWith("\xFF\xFE"));
    QCOMPARE(first.constFirst(), "[Translations]");
    QCOMPARE(first.constLast(), ""); // one empty line closes each section
    for (const QString &entry : QStringList{"Form_Tessarine.ButtonOpen.Caption=Open File", "Form_Tessarine.ButtonOpen.Hint=Open",
                                 "Form_Tessarine.Open1.Caption=Open", "Form_Tessarine.GroupBox1.Caption=Zoom, %",
                                 "Form_Tessarine.OpenImageEnDialog1.Filter=" + main.OpenImageEnDialog1->Filter,
                                 "FormOptions.Caption=Options", "FormOptions.Label3.Caption=Path :",
                                 "FormOptions.GroupPicture.Caption=Picture",
                                 "FormOptions.BoxHighBitDepth.Caption=16 bits per channel (PNG, TIFF)",
                                 "FormSetPosition.Label1.Caption=Milliseconds", "FormSetPosition.Button1.Caption=Ok",
                                 "FormEdit.Caption=Editing", "FormEdit.ButtonSave.Caption=Save",
                                 "FormEdit.ColorAdjust1.Caption=Color Adjust ...", "FormEdit.Vertical1.Caption=Vertical"})
        QVERIFY2(first.contains(entry), qPrintable(entry));
    for (const QString &line : first) {
        // Object names are left out of the template, since they form the keys that lead back to
        // the controls.
        QVERIFY2(!line.contains(".Name="), qPrintable(line));
        QVERIFY2(!line.contains("=\r") && !line.endsWith("="), qPrintable(line)); // no empty texts
    }
    // Russian.lng lies in the folder, but English is current: the template holds the texts now
    // shown, not those of some available file.
    QVERIFY(!first.contains("Form_Tessarine.ButtonOpen.Caption=Открыть файл"));
    // Lists too, in the notation the reader splits.
    QVERIFY(first.contains("FormOptions.RadioGroupGeom.Items=As Is,4 : 3,16 : 9,47 : 20,X : Y"));
    // The ".+" demands at least one character after the equals sign, so a list written without its
    // items fails.
    for (const QString &start : QStringList{"FormOptions.ComboBox1.Items=(JPG) JPEG Bitmap,", "FormHelp.Memo1.Lines=",
                                 "FormPreviews.ComboBoxEffect.Items=", "FormPreviews.ComboBoxMorphFilter.Items="})
        QVERIFY2(first.indexOf(QRegularExpression("^" + QRegularExpression::escape(start) + ".+")) >= 0,
                 qPrintable(start));
    // Every window the program creates, in the template's order, the Edit window's previews last.
    for (const QString &entry : QStringList{"FormEdit.ButtonSave.Caption=Save", "FormEdit.Undo1.Caption=Undo",
                                 "FormPreviews.PageMorph.Caption=Morph filters",
                                 "FormPreviews.LabelSource.Caption=Source:"})
        QVERIFY2(first.contains(entry), qPrintable(entry));
    // Starting from -1 covers missing windows too: indexOf() gives -1 for them, which is never
    // greater than previous.
    int previous = -1;
    for (const QString &window : QStringList{"Form_Tessarine.", "FormDVD.", "FormEdit.", "FormOptions.", "FormRecom.",
                                  "FormSetPosition.", "FormHelp.", "FormPreviews."}) {
        const int at = first.indexOf(QRegularExpression(QRegularExpression::escape(window) + ".*"));
        QVERIFY2(at > previous, qPrintable(window));
        previous = at;
    }

    // Written again after a switch: the same keys, now with the Russian texts, in place.
    item(main.Language1, "Russian")->trigger();
    main.ButtonLangClick();
    const QStringList second = readLangFile(native);
    QCOMPARE(second.size(), first.size());
    // The loop above has already found the English entry, so the right-hand index is a real one
    // and the two cannot agree merely by both being -1.
    QCOMPARE(second.indexOf("Form_Tessarine.ButtonOpen.Caption=Открыть файл"),
             first.indexOf("Form_Tessarine.ButtonOpen.Caption=Open File"));
    // Keys are compared in lower case because two that differ only in case would count as
    // duplicates. Section headers contain no equals sign and take part whole; the empty closing
    // lines repeat by design and are removed.
    QStringList keys;
    for (const QString &line : second)
        keys << line.section('=', 0, 0).toLower();
    keys.removeAll(QString());
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());

    // The engine reads the template back: an edited value reaches its control.
    QStringList edited = second;
    // The dialog's entry still has its English text although the main window is Russian by now,
    // and this lookup relies on that: without a match the index would be -1, which replace() does
    // not accept.
    edited.replace(edited.indexOf("FormSetPosition.Label1.Caption=Milliseconds"), "FormSetPosition.Label1.Caption=ms");
    writeLangFile(native, edited);
    // A separate engine that knows only the edited template, so "ms" can have come from nowhere
    // else. Button1 shows that an unedited entry leaves its control as it was.
    TLangChanger lang;
    lang.SetLangFile(native);
    TFormSetPosition position;
    lang.TranslateForm(&position);
    QCOMPARE(position.Label1->text(), "ms");
    QCOMPARE(position.Button1->text(), "Ok");
}

void TestLanguageMenu::templateSkipsDictionaryTextsAndSharesLngControls()
{
    const QString native = folder() + "/Native.lng";
    // "ok" is already in the dictionary, so the button's caption "Ok" must not be written again,
    // letter case ignored. The comment line and the dictionary have to survive, and the old form
    // caption is to be replaced.
    writeLangFile(native, {"; kept", "[LngCaptions]", "ok=OK!", "[Translations]", "FormSetPosition.Caption=old"});
    TFormSetPosition position;
    // The outer spaces and the line break test the notation: the text comes out trimmed, with the
    // break written as {\n}.
    auto *shared = new QLabel(" Shared\ntext ", &position);
    // The _lng ending moves the control into [LngControls], where its key has no form name in
    // front and so can serve several windows.
    shared->setObjectName("Note_lng");
    shared->setToolTip("Shared hint");
    auto *tool = new QToolButton(&position);
    tool->setObjectName("Tool1");
    auto *action = new QAction("From action", &position);
    action->setStatusTip("Action hint");
    // The button now takes its text from the action, so the template writes Action.Caption and
    // Action.Hint for it, the hint coming from the status tip.
    tool->setDefaultAction(action);
    TLangChanger lang;
    // Saved twice on purpose: the second run has to update the entries of the first, not add them
    // again.
    QVERIFY(lang.SaveProperties(&position, TSaveKindProperties::skStringProperties));
    QVERIFY(lang.SaveProperties(&position, TSaveKindProperties::skStringProperties));
    const QStringList lines = readLangFile(native);
    QCOMPARE(lines, QStringList({"; kept", "[LngCaptions]", "ok=OK!", "", "[Translations]",
                                 "FormSetPosition.Caption=Set Position", "FormSetPosition.Label1.Caption=Milliseconds",
                                 "FormSetPosition.Tool1.Action.Caption=From action",
                                 "FormSetPosition.Tool1.Action.Hint=Action hint", "",
                                 "[LngControls]", "Note_lng.Caption=Shared{\\n}text", "Note_lng.Hint=Shared hint", ""}));

    // A template that cannot be written is reported, and the old one stays whole.
    lang.TemplateFile = native + "/Native.lng";
    QVERIFY(!lang.SaveProperties(&position, TSaveKindProperties::skStringProperties));
    QCOMPARE(readLangFile(native), lines);

    // Excluded property names, letter case ignored, are never written.
    lang.TemplateFile = folder() + "/Excluded.lng";
    lang.SetExcludeProperties({"caption"});
    QVERIFY(lang.SaveProperties(&position, TSaveKindProperties::skStringProperties));
    const QStringList excluded = readLangFile(lang.TemplateFile);
    QVERIFY(excluded.contains("Note_lng.Hint=Shared hint"));
    for (const QString &line : excluded)
        QVERIFY2(!line.contains(".Caption="), qPrintable(line));
}

// Labels size themselves to their texts, as the designed toolkit's auto-size labels do: no text
// is cut, in English or in Russian, in any window.
void TestLanguageMenu::labelsFitTheirTextsInEveryWindow()
{
    copyShipped("English.lng");
    copyShipped("Russian.lng");
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    // Returns nothing: a failed check is recorded and ends the lambda for that window, while the
    // test itself goes on to the next one.
    const auto check = [](QWidget *window, const QString &language) {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            // Comparing meta-objects keeps plain QLabels only and leaves subclasses out.
            // isHidden() is used because these windows are never shown: isVisible() would be false
            // for every label, while isHidden() singles out those hidden on purpose.
            if (label->metaObject() != &QLabel::staticMetaObject || label->text().isEmpty() || label->wordWrap()
                || label->isHidden())
                continue;
            const QWidget *parent = label->parentWidget();
            if (parent && parent->layout() && parent->layout()->indexOf(label) >= 0)
                continue; // a layout gives it its width
            // The width of the text on one line in the label's own font, which is why word-wrapped
            // labels are skipped above.
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(label->width() >= needed, qPrintable(language + ": " + window->objectName() + "." + label->objectName()
                                                          + " \"" + label->text() + "\" is " + QString::number(label->width())
                                                          + " wide, needs " + QString::number(needed)));
        }
    };
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::gray);
    for (const QString &language : QStringList{"English", "Russian"}) {
        item(main.Language1, language)->trigger();
        check(&main, language);
        // Factories instead of finished windows, so each one is built after the language has been
        // switched and is deleted before the next is made.
        const std::function<QWidget *()> windows[] = {
            [&] { return new TFormOptions(&main); },
            [&] { return new TFormSetPosition(&main); },
            [&] { return new TFormDVD(&main); },
            [&] { return new TFormRecom(&main); },
            [&] { return new TFormHelp(&main); },
            [&] { return new TFormAbout("1.0.0.0", &main); },
            [&] { return new TFormEdit(&main); },
            [&] { return new TFormPreviews(picture, TFormEdit::ColorPages + TFormEdit::EffectPages, true, &main); },
        };
        for (const auto &create : windows) {
            std::unique_ptr<QWidget> window(create());
            main.TranslateWindow(window.get());
            check(window.get(), language);
        }
    }
    // Part of the German example: the Set Position label reads in full.
    writeLangFile(folder() + "/Deutsch.lng", {"[Translations]", "FormSetPosition.Label1.Caption=Millisekunden"});
    // Set directly, because the menu of main was built before Deutsch.lng existed and has no item
    // for it.
    Settings.Language = "Deutsch";
    TFormSetPosition position(&main);
    main.TranslateWindow(&position);
    QCOMPARE(position.Label1->text(), "Millisekunden");
    QVERIFY(position.Label1->width() >= position.Label1->fontMetrics().horizontalAdvance("Millisekunden"));
    // Growing to fit the text must not push the label past the window's right edge.
    QVERIFY(position.Label1->geometry().right() < position.width());
}

// A file the menu lists opens when chosen, whatever the letter case of its ending.
void TestLanguageMenu::fileListedInAnyLetterCaseOpens()
{
    writeLangFile(folder() + "/Upper.LNG", {"[LngCaptions]", "Open File=Upper open"});
    TForm_Tessarine main;
    Settings.FirstStart = false; // no first-start dialog in the way
    QCOMPARE(captions(main.Language1), QStringList({"Upper"}));
    item(main.Language1, "Upper")->trigger();
    QCOMPARE(Settings.Language, "Upper");
    QCOMPARE(main.ButtonOpen->text(), "Upper open");
    // The engine keeps the name as it is on disk. On a file system that tells letter case apart, a
    // path put together as "Upper.lng" would not open.
    QCOMPARE(QFileInfo(main.LangChanger1->LangFile()).fileName(), "Upper.LNG");
    // Every later window reads the same file.
    TFormSetPosition position(&main);
    // The file is rewritten after the switch, and the new text still arrives, so TranslateWindow()
    // reads the file afresh and does not rely on what the menu click loaded.
    writeLangFile(folder() + "/Upper.LNG", {"[Translations]", "FormSetPosition.Button1.Caption=Jawohl"});
    main.TranslateWindow(&position);
    QCOMPARE(position.Button1->text(), "Jawohl");
}

// The program's own files are never rewritten at the first start: no line of theirs is bare.
void TestLanguageMenu::shippedFilesHoldNoBareLine()
{
    // Reads the files from the source tree, not the copies beside the program that copyShipped()
    // uses.
    QDirIterator it(QString(TESSARINE_SOURCE_DIR) + "/resources/lang", {"*.lng"}, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QByteArray bytes = readBytes(path);
        QVERIFY2(bytes.startsWith("\xFF\xFE"), qPrintable(path));
        for (const QString &raw : readLangFile(path)) {
            const QString line = raw.trimmed();
            // A line is in order if it is empty, has an equals sign or ends a section header.
            // "Open File" alone would be bare, and so would a comment line without an equals sign.
            const bool bare = !line.isEmpty() && !line.contains('=') && !line.endsWith(']');
            QVERIFY2(!bare, qPrintable(QFileInfo(path).fileName() + ": " + line));
        }
        // Asks the program's own rule as well: nothing to normalise means the first start has no
        // reason to rewrite the file.
        QVERIFY(!LangFile::NormaliseBareLines(bytes));
    }
    // Without this count a wrong path would find no files, the loop would never run and the test
    // would pass.
    QVERIFY(files >= 2);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLanguageMenu)
#include "tst_languagemenu.moc"
