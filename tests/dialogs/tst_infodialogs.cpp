// Help, Recommendations, About and the DVD notice, opened from the real main window; their links
// reach a stand-in for the desktop that records the address.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "app/MainWindow.h"
#include "dialogs/AboutWindow.h"
#include "dialogs/DvdWindow.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/RecomWindow.h"
#include "lang/LangChanger.h"
#include "platform/controls/LinkLabel.h"
#include "platform/shell/Shell.h"
#include "settings/Settings.h"

#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The text a control shows, whatever its kind.
QString shownText(const QWidget *w)
{
    // A widget that is none of the three kinds below gives an empty string, so a comparison with a
    // non-empty expected text fails instead of passing unnoticed.
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

} // namespace

// One TestEnv serves the whole run, while each test function and each data row gets its own main
// window from init. Tests that open a window through the main window act on it from a callback,
// because the opening call returns only once the dialog is closed.
class TestInfoDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete env_; }
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void openedByTheirHandlers_data();
    void openedByTheirHandlers();
    void helpTextAsDesigned();
    void russianHelp_data();
    void russianHelp();
    void russianHelpThatCannotBeRead();
    void aboutShowsVersionAndYear();
    void linksHandTheirAddressToTheDesktop_data();
    void linksHandTheirAddressToTheDesktop();
    void dvdButtonsLeaveTheNoticeOpen();
    void dvdSentenceInTheWindowsFont_data();
    void dvdSentenceInTheWindowsFont();
    void firstStartShowsRecommendationsOnce();

private:
    // Runs open and, once the window of type W is up, act on it; then closes it if still open.
    template <class W>
    W *whileOpen(const std::function<void()> &open, const std::function<void(W *)> &act);

    TestEnv *env_ = nullptr;
    TForm_Tessarine *w_ = nullptr;
    // Filled by the handler set in initTestCase and emptied in init, so a test can compare the
    // whole list and also catch an address sent twice.
    QStringList addresses_;
    Shell::Handler desktop_;
};

void TestInfoDialogs::initTestCase()
{
    env_ = new TestEnv;
    // The handler stays in place for the whole run. A target of another kind fails the test and
    // leaves the lambda before the address is recorded.
    desktop_ = Shell::SetHandler([this](Shell::Target target, const QString &address) {
        QCOMPARE(target, Shell::Target::Address);
        addresses_ << address;
    });
}

void TestInfoDialogs::init()
{
    w_ = new TForm_Tessarine;
    // Set after the window is constructed, so these values hold whatever the constructor left in
    // Settings. Tests that need another language change it again before they open a dialog.
    Settings.FirstStart = false;
    Settings.Language = "English";
    addresses_.clear();
}

void TestInfoDialogs::cleanup()
{
    // Qt Test runs cleanup after a failed test too, so a check that returns early does not leave
    // its main window behind for the next row.
    delete w_;
    w_ = nullptr;
}

template <class W>
W *TestInfoDialogs::whileOpen(const std::function<void()> &open, const std::function<void(W *)> &act)
{
    // Stays null when no modal came up or when it was of another type, which is why callers wrap
    // the call in QVERIFY. The handlers destroy their dialog on closing, so the returned pointer
    // may only be tested for null; texts have to be copied out inside act.
    W *seen = nullptr;
    // Has to be registered before open runs, since open blocks in the dialog's own event loop and
    // nothing after it executes until the dialog is gone.
    onNextModal([&](QWidget *modal) {
        seen = qobject_cast<W *>(modal);
        if (seen)
            act(seen);
        // Closing here lets open return even when the window was of the wrong type or a check
        // inside act failed. When act has already closed the window, as the DVD test does with its
        // OK button, this is skipped.
        if (modal->isVisible())
            modal->close();
    });
    open();
    return seen;
}

void TestInfoDialogs::layout_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QStringList>("texts"); // objectName=shown text

    QTest::newRow("help") << "FormHelp" << "Help" << QSize(608, 689) << QStringList{"GroupBox1=How to use", "Button1=OK"};
    QTest::newRow("recommendations")
        << "FormRecom" << "Recommendations" << QSize(443, 286)
        << QStringList{"GroupBox1=[ 1 ]",
                       "Label1=Download and install the latest video codecs (free).",
                       "LabelKLite1=K-Lite Codec Pack",
                       "LabelOr=or",
                       "LabelKLiteMega=K-Lite Mega Codec",
                       "GroupBox2=[ 2 ]",
                       "Label2=Restart this program.",
                       "LabelSee=You can find this dialog: Help | Recommendations",
                       "Button1=OK"};
    // The sentence is split over three labels, so the blank after "use" and the one before
    // "program" belong to the expected texts.
    QTest::newRow("dvd") << "FormDVD" << "Open DVD" << QSize(501, 187)
                         << QStringList{"Label1=You can use ", "LabelProduct=\"Orbelle\"",
                                        "Label2= program to get snapshot from DVD movie.",
                                        "InfoButton=More info ...", "DownloadButton=Download", "Button1=OK"};
    QTest::newRow("about") << "FormAbout" << "About" << QSize(380, 505)
                           << QStringList{"Label1=Product Name :", "LabelProduct=Tessarine", "Label2=Version :",
                                          "LabelVersion=1.0.0.0", "Label3=Home Page :", "Label4=Support :",
                                          "Button1=OK"};
}

void TestInfoDialogs::layout()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(QStringList, texts);

    // Built directly and never shown, so no event loop is needed. The dialog has w_ as parent, but
    // the unique_ptr deletes it when this function ends, before cleanup deletes w_, so it is not
    // deleted twice.
    std::unique_ptr<QDialog> dialog;
    if (window == "FormHelp")
        dialog = std::make_unique<TFormHelp>(w_);
    else if (window == "FormRecom")
        dialog = std::make_unique<TFormRecom>(w_);
    else if (window == "FormDVD")
        dialog = std::make_unique<TFormDVD>(w_);
    else
        dialog = std::make_unique<TFormAbout>("1.0.0.0", w_);
    QCOMPARE(dialog->objectName(), window);
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), client);
    QCOMPARE(dialog->minimumSize(), client); // fixed size
    QCOMPARE(dialog->maximumSize(), client);
    QCOMPARE(dialog->font().family(), QString("Arial"));
    QCOMPARE(dialog->font().pixelSize(), 14);
    for (const QString &entry : texts) {
        // The name is the part before the first equals sign and the text is everything after it,
        // blanks included: "Label1=You can use " gives "Label1" and "You can use ". A further
        // equals sign would stay in the text.
        const QString name = entry.section('=', 0, 0);
        auto *control = dialog->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(shownText(control), entry.section('=', 1));
        // Nothing sticks out of the window.
        const QRect inWindow(control->mapTo(dialog.get(), QPoint(0, 0)), control->size());
        // mapTo carries the position through nested parents, so a control inside a group box is
        // measured against the dialog itself. In the 608 wide Help window the last column is 607;
        // a control at x 600 with width 10 would end at 609 and fail.
        QVERIFY2(dialog->rect().contains(inWindow), qPrintable(name));
    }
    // The button that closes is the default one, pressed by Enter when no other button has focus.
    auto *ok = dialog->findChild<QPushButton *>("Button1");
    // Each row of layout_data lists Button1, so the loop above has already shown that a control of
    // that name exists.
    QVERIFY(ok->isDefault());
    // Links look like links.
    for (LinkLabel *link : dialog->findChildren<LinkLabel *>()) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
}

void TestInfoDialogs::openedByTheirHandlers_data()
{
    QTest::addColumn<QString>("window");
    // The row is named after the handler under test; the column holds the object name of the
    // window it must open.
    QTest::newRow("Help2Click") << "FormHelp";
    QTest::newRow("Recommendations1Click") << "FormRecom";
    QTest::newRow("About1Click") << "FormAbout";
    QTest::newRow("ButtonOpenDVDClick") << "FormDVD";
}

void TestInfoDialogs::openedByTheirHandlers()
{
    QFETCH(QString, window);
    // Each opens modally, owned by the main window, known by its module reference while open,
    // and is gone once closed.
    auto reference = [&]() -> QWidget * {
        // The global is read anew at each call, so the same lambda yields the dialog while it is
        // open and must yield null after it has closed.
        if (window == "FormHelp")
            return FormHelp;
        if (window == "FormRecom")
            return FormRecom;
        if (window == "FormAbout")
            return FormAbout;
        return FormDVD;
    };
    // A QPointer turns null when its object is deleted, which is how the check after closing tells
    // a destroyed dialog from one that is merely hidden.
    QPointer<QWidget> shown;
    bool referenced = false;
    onNextModal([&](QWidget *modal) {
        shown = modal;
        // The result is kept in a flag and checked after the handler returns. It starts as false,
        // so the test also fails when no modal window appears at all.
        referenced = modal == reference() && modal->objectName() == window && modal->parentWidget() == w_
                     && modal->isModal();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Goes through the menu action or the button, so the connection to the handler is tested too;
    // other tests here call the handler directly.
    if (window == "FormHelp")
        w_->Help2->trigger();
    else if (window == "FormRecom")
        w_->Recommendations1->trigger();
    else if (window == "FormAbout")
        w_->About1->trigger();
    else
        w_->ButtonOpenDVD->click();
    QVERIFY(referenced);
    QVERIFY(!shown);            // destroyed
    QVERIFY(!reference());
}

void TestInfoDialogs::helpTextAsDesigned()
{
    const QStringList lines = DesignedHelpText().split('\n');
    for (const char *line : {"< and > buttons on toolbar - scrolling with a small step.",
                             "<< and >> buttons on toolbar - scrolling with a middle step.", "Hot-Keys:",
                             "Scrolling (with a big step) - Left and Right buttons", "Play/Pause - Space button",
                             "SnapShot - Enter button"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    // The text ends with a ruler of 28 equals signs, a web address line and a mail address line.
    // Counting back from the end is within range because the loop above has found six different
    // lines.
    QCOMPARE(lines.at(lines.size() - 3), QString(28, '='));
    QVERIFY(lines.at(lines.size() - 2).contains("www."));
    QVERIFY(lines.last().contains('@'));
    const QString text = DesignedHelpText();
    for (const char *word : {"AVI", "MPG", "MPEG", "VOB", "WMV", "\"OPEN\"", "\"SNAPSHOT\""})
        QVERIFY2(text.contains(QString::fromUtf8(word)), word);

    // Opened without a parent and while Settings.Language is "English" from init, so the memo must
    // hold the designed text unchanged.
    TFormHelp help;
    QCOMPARE(help.Memo1->toPlainText(), text);
    QVERIFY(!help.Memo1->isReadOnly());
    QCOMPARE(help.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(help.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void TestInfoDialogs::russianHelp_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("file"); // contents of russian_help.txt in the current folder, empty: none
    QTest::addColumn<QString>("shown");    // "designed": the English text

    // The file has Windows line ends, while the text read back from the memo is expected with a
    // bare newline.
    const QString russian = QString::fromUtf8("Справка\r\nВторая строка");
    const QString expected = QString::fromUtf8("Справка\nВторая строка");
    // WriteBom puts the byte order mark ahead of the text: FF FE for UTF-16 LE, FE FF for UTF-16
    // BE, EF BB BF for UTF-8.
    QStringEncoder utf16le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf16be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 LE with its mark") << "Russian" << QByteArray(utf16le(russian)) << expected;
    QTest::newRow("UTF-16 BE with its mark") << "Russian" << QByteArray(utf16be(russian)) << expected;
    QTest::newRow("UTF-8 with its mark") << "Russian" << QByteArray(utf8(russian)) << expected;
    // toUtf8 adds no mark, so this row requires that a file without one is read as UTF-8.
    QTest::newRow("no mark") << "Russian" << russian.toUtf8() << expected;
    // The language name is matched with its letter case: "russian" shows the English text although
    // a readable file lies in the current folder.
    QTest::newRow("other letter case") << "russian" << QByteArray(utf8(russian)) << "designed";
    QTest::newRow("other language") << "English" << QByteArray(utf8(russian)) << "designed";
}

void TestInfoDialogs::russianHelp()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QTemporaryDir here;
    const QString before = QDir::currentPath();
    // The program looks for russian_help.txt in the current folder, so the process has to move
    // there before the Help window is opened.
    QVERIFY(QDir::setCurrent(here.path()));
    writeTestFile(here.path() + "/russian_help.txt", file);
    Settings.Language = language;
    QString text;
    auto *help = whileOpen<TFormHelp>([&] { w_->Help2Click(); }, [&](TFormHelp *h) { text = h->Memo1->toPlainText(); });
    // Restored before the checks, because a failing check returns at once and would leave the
    // process in a folder that is about to be removed.
    QDir::setCurrent(before);
    QVERIFY(help);
    QCOMPARE(text, shown == "designed" ? DesignedHelpText() : shown);
}

void TestInfoDialogs::russianHelpThatCannotBeRead()
{
    // A pipe under that name would block a plain open; the Help window is not shown, an error
    // box names the file, and the main window carries on.
    QTemporaryDir here;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    // The name is relative, so the pipe lands in the temporary folder made current above. Opening
    // a pipe for reading normally waits for a writer, and none ever comes here.
    QCOMPARE(mkfifo("russian_help.txt", 0600), 0);
    Settings.Language = "Russian";
    QString message;
    QStringList shownWindows;
    onNextModal([&](QWidget *modal) {
        shownWindows << modal->metaObject()->className();
        message = messageBoxText(modal);
        modal->close();
    });
    w_->Help2Click();
    QDir::setCurrent(before);
    // Comparing the whole list shows both that a modal came up and that it was a message box and
    // not the Help window.
    QCOMPARE(shownWindows, QStringList{"QMessageBox"});
    QVERIFY2(message.contains("russian_help.txt"), qPrintable(message));
    QVERIFY(!FormHelp);

    // Without a file in the current folder, the one beside the program is used.
    Settings.Language = "Russian";
    QString text;
    // Uses the same w_ as the failed attempt, so it also shows that Help can still be opened
    // afterwards. The current folder is the old one again, away from the pipe.
    QVERIFY(whileOpen<TFormHelp>([&] { w_->Help2Click(); }, [&](TFormHelp *h) { text = h->Memo1->toPlainText(); }));
    QVERIFY2(text.contains(QString::fromUtf8("\nГорячие клавиши:\n")), qPrintable(text.left(80)));
}

void TestInfoDialogs::aboutShowsVersionAndYear()
{
    QString version;
    QString notice;
    // A failed check inside the callback marks the test as failed but leaves only the callback, so
    // whileOpen still closes the window and About1Click returns.
    QVERIFY(whileOpen<TFormAbout>([&] { w_->About1Click(); }, [&](TFormAbout *about) {
        version = about->LabelVersion->text();
        notice = about->LabelCopyright->text();
        QVERIFY(!(about->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
        QVERIFY(about->LabelVersion->font().bold());
        QVERIFY(about->LabelProduct->font().bold());
        // Smaller than the 14 pixels that layout checks as the font of the dialog itself.
        QCOMPARE(about->Label1->font().pixelSize(), 12);
    }));
    // The first comparison ties the window to the constant, the second pins the constant itself,
    // so a version change has to be made here as well.
    QCOMPARE(version, VersionText);
    QCOMPARE(version, QString("1.0.0.0"));
    const QString year = QString::number(QDate::currentDate().year());
    // The notice must end with the current year and have something in front of it: the four digits
    // alone have size 4 and fail.
    QVERIFY2(notice.endsWith(year) && notice.size() > 4, qPrintable(notice));
}

void TestInfoDialogs::linksHandTheirAddressToTheDesktop_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");

    QTest::newRow("codec pack") << "FormRecom" << "LabelKLite1" << "https://codecs.example.org/download/K_Lite_Codec_Pack.htm";
    QTest::newRow("mega codec pack") << "FormRecom" << "LabelKLiteMega"
                                     << "https://codecs.example.org/download/K_Lite_Mega_Codec_Pack.htm";
    // The version is part of this address and of the mail subject below, so both rows change along
    // with it.
    QTest::newRow("home page") << "FormAbout" << "LabelHome"
                               << "https://www.example.com/tessarine.htm?clickfrom=tessarine_1.0.0.0";
    QTest::newRow("support mail") << "FormAbout" << "LabelSupport"
                                  << "mailto:support@example.com?subject=Feedback (Tessarine 1.0.0.0)";
}

void TestInfoDialogs::linksHandTheirAddressToTheDesktop()
{
    QFETCH(QString, window);
    QFETCH(QString, link);
    QFETCH(QString, address);
    // Takes a plain QWidget so that one lambda serves both dialog types; the link is found by its
    // object name.
    auto click = [&](QWidget *dialog) {
        auto *label = dialog->findChild<LinkLabel *>(link);
        QVERIFY(label);
        // Five pixels from the left edge at half height, to hit the start of the text even if the
        // label is wider than its text.
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, label->height() / 2));
        // A press that ends outside is no click.
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    };
    if (window == "FormRecom")
        QVERIFY(whileOpen<TFormRecom>([&] { w_->Recommendations1Click(); }, click));
    else
        QVERIFY(whileOpen<TFormAbout>([&] { w_->About1Click(); }, click));
    // Exactly one address is expected: the full click sends it, and the press released at (-20,
    // -20) must add nothing.
    QCOMPARE(addresses_, QStringList{address});
}

void TestInfoDialogs::dvdButtonsLeaveTheNoticeOpen()
{
    bool openAfterButtons = false;
    bool closedByOk = false;
    bool enterOnFocusedButton = false;
    QVERIFY(whileOpen<TFormDVD>([&] { w_->ButtonOpenDVDClick(); }, [&](TFormDVD *dvd) {
        dvd->InfoButton->click();
        dvd->DownloadButton->click();
        openAfterButtons = dvd->isVisible();
        // Enter presses the button that has the focus, not the default one.
        dvd->InfoButton->setFocus();
        // InfoButton has the focus, so Return must send its address a second time and leave the
        // window open. Had the default OK button been pressed instead, the window would be gone.
        QTest::keyClick(dvd->InfoButton, Qt::Key_Return);
        enterOnFocusedButton = dvd->isVisible();
        dvd->Button1->click();
        closedByOk = !dvd->isVisible();
    }));
    QVERIFY(openAfterButtons);
    QVERIFY(enterOnFocusedButton);
    QVERIFY(closedByOk);
    // Order matters: InfoButton, DownloadButton, then InfoButton again through the Return key. The
    // extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(addresses_, (QStringList{"https://www.example.com/orbelle.htm", "https://www.example.com/orbelle_setup.exe",
                                      "https://www.example.com/orbelle.htm"}));
}

void TestInfoDialogs::dvdSentenceInTheWindowsFont_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("Russian") << "Russian";
}

void TestInfoDialogs::dvdSentenceInTheWindowsFont()
{
    QFETCH(QString, language);
    QTemporaryDir folder;
    // Only a translated row needs a language file. It is copied to a temporary folder, and the
    // program is pointed there before the dialog opens.
    if (language != "English") {
        QVERIFY(QFile::copy(QString(TESSARINE_SOURCE_DIR) + "/resources/lang/" + language + ".lng",
                            folder.filePath(language + ".lng")));
        SetLanguageFolder(folder.path());
    }
    Settings.Language = language;
    QStringList fonts;
    QImage panel;
    int firstLineTop = 0, secondLineTop = 0, lineHeight = 0;
    QString first;
    QVERIFY(whileOpen<TFormDVD>([&] { w_->ButtonOpenDVDClick(); }, [&](TFormDVD *dvd) {
        first = dvd->Label1->text();
        // Each label yields family, pixel size and bold flag in one string, for instance "Arial 14
        // 0" for a label that is not bold.
        for (QLabel *label : {dvd->Label1, dvd->LabelProduct, dvd->Label2})
            fonts << QString("%1 %2 %3").arg(label->font().family()).arg(label->font().pixelSize()).arg(label->font().bold());
        // The picture and the positions are taken while the window is open, since the dialog no
        // longer exists when whileOpen returns.
        panel = dvd->Panel1->grab().toImage();
        firstLineTop = dvd->Label1->mapTo(dvd->Panel1, QPoint(0, 0)).y();
        secondLineTop = dvd->Label2->mapTo(dvd->Panel1, QPoint(0, 0)).y();
        lineHeight = dvd->Label2->height();
    }));
    // Done before the checks, since a failing one returns at once and would leave the setting
    // pointing at a folder that is being removed.
    SetLanguageFolder(QString());
    // Shows that the translation was really in use; otherwise this row would only measure the
    // English sentence again.
    if (language != "English")
        QVERIFY(first != "You can use ");
    // Arial of 14 pixels, as every text of these windows unless said otherwise.
    QCOMPARE(fonts, QStringList(3, "Arial 14 0"));
    // Both lines of the sentence start at the same left edge: the leftmost ink of each.
    const auto leftmostInk = [&](int top) {
        // Columns are scanned from left to right, so the first dark pixel found is the leftmost
        // one. Black has gray value 0 and counts, a light background does not. Columns 0 to 4 are
        // left out, so a frame drawn there cannot pass for text. Rows are limited to one line of
        // text and to the height of the picture.
        for (int x = 0; x < panel.width(); ++x)
            for (int y = top; y < top + lineHeight && y < panel.height(); ++y)
                if (qGray(panel.pixel(x, y)) < 100 && x > 4)
                    return x;
        // No ink in the band; the check that both values are above zero turns this into a failure.
        return -1;
    };
    const int firstLeft = leftmostInk(firstLineTop), secondLeft = leftmostInk(secondLineTop);
    QVERIFY(firstLeft > 0 && secondLeft > 0);
    // Two pixels of difference are allowed, as letters begin at slightly different distances from
    // their origin: 12 and 14 pass, 12 and 15 fail.
    QVERIFY2(std::abs(firstLeft - secondLeft) <= 2,
             qPrintable(QString("first line at %1, second at %2").arg(firstLeft).arg(secondLeft)));
}

void TestInfoDialogs::firstStartShowsRecommendationsOnce()
{
    TestEnv fresh;
    QStringList shown;
    bool beforeMainWindow = false;
    bool stillFirstStart = false;
    auto start = [&] {
        auto *w = new TForm_Tessarine;
        // Registered before show, because the dialog is expected while show is still bringing the
        // window up. w is captured by value, the results by reference.
        onNextModal([&, w](QWidget *modal) {
            shown << modal->objectName();
            // The native window must already exist but not be visible yet, meaning that the
            // recommendations come up ahead of the main window.
            beforeMainWindow = w->windowHandle() && !w->windowHandle()->isVisible();
            stillFirstStart = Settings.FirstStart;
            modal->close();
        }, 1500);
        w->show();
        // Longer than the 1500 given to onNextModal, so the wait for a dialog is over before the
        // window is deleted.
        QTest::qWait(1600); // long enough for a dialog that should not come
        w->close();         // saves the settings
        delete w;
    };
    start();
    QCOMPARE(shown, QStringList{"FormRecom"});
    QVERIFY(beforeMainWindow);
    // The flag is still set while the dialog is open and cleared by the time the first start has
    // ended.
    QVERIFY(stillFirstStart);
    QVERIFY(!Settings.FirstStart);
    // The list is not emptied between the two starts, so finding the same single entry again
    // proves that the second one opened no dialog.
    start();
    QCOMPARE(shown, QStringList{"FormRecom"});
}

// The class is declared in this source file, so its generated meta-object code has to be included
// here too.
QTEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
