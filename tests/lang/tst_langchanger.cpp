// The translation engine on real windows: the dictionary, LngControls and Translations, values
// by property kind, and the message lookup, each driven by a small language file.
#include "LangFiles.h"
#include "TestEnv.h"
#include "app/MainWindow.h"
#include "lang/LangChanger.h"
#include "settings/OptionsDialog.h"
#include "settings/SetPositionDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// A window with the control kinds the program's windows have not all got: a memo, a
// floating-point field, a button showing an action, and a component shared between windows.
class TFormMemoTest : public QDialog {
    Q_OBJECT
public:
    // The object names are what the language files address: "FormMemoTest.Memo1.Lines" finds its
    // target by window name, then control name, so a renamed control drops out of the tests. The
    // controls have the dialog or its menu as parent, and Qt deletes them with the window.
    TFormMemoTest()
    {
        setObjectName("FormMemoTest");
        setWindowTitle("Memo");
        Memo1 = new QPlainTextEdit("first\nsecond", this);
        Memo1->setObjectName("Memo1");
        Ratio = new QDoubleSpinBox(this);
        Ratio->setObjectName("Ratio");
        Ratio->setValue(2.25);
        Action1 = new QAction("Go", this);
        Action1->setObjectName("Action1");
        Tool1 = new QToolButton(this);
        Tool1->setObjectName("Tool1");
        // The button takes its text from its default action, so translating Action1 changes Tool1
        // as well; sharedComponentsAndPaths() relies on this.
        Tool1->setDefaultAction(Action1);
        Title_lng = new QLabel("Title", this);
        Title_lng->setObjectName("Title_lng");
        Lines = new QLabel("Line one\nLine two", this);
        Lines->setObjectName("Lines");
        Amp = new QPushButton("&Open", this);
        Amp->setObjectName("Amp");
        Menu = new QMenu(this);
        Menu->setObjectName("Menu");
        // The text is the same as on the button Amp, so that menuCaptionMatchesWithoutAmpersand()
        // can show one entry reaching the menu item and missing the button.
        Item = Menu->addAction("&Open");
        Item->setObjectName("Item");
    }
    QPlainTextEdit *Memo1;
    QDoubleSpinBox *Ratio;
    QAction *Action1;
    QToolButton *Tool1;
    QLabel *Title_lng;
    QLabel *Lines;
    QPushButton *Amp;
    QMenu *Menu;
    QAction *Item;
};

// QtTest calls the private slots itself: initTestCase() once, init() before each test and each
// data row, cleanupTestCase() at the end. A test writes a small language file into the temporary
// directory, points a changer at it, translates windows that are never shown, and compares their
// texts. A slot ending in _data supplies the rows for the test whose name it extends.
class TestLangChanger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase()
    {
        delete dir_;
        delete env_;
    }
    void init();
    void germanExample();
    void blanksAroundACaptionStay();
    void menuCaptionMatchesWithoutAmpersand();
    void lineBreaksBothWays();
    void bareLineBecomesAnEmptyEntryOnce();
    void samePathTwiceDoesNothing();
    void listValueSplitsAtSeparator();
    void radioGroupTakesAnyNumberOfItems_data();
    void radioGroupTakesAnyNumberOfItems();
    void templateKeepsAFileWithoutMark();
    void integerValues_data();
    void integerValues();
    void floatValueFollowsTheDecimalSeparator();
    void translationsReachOnlyTheirWindow();
    void sharedComponentsAndPaths();
    void textValueKeepsTheOldBlanks();
    void commentsAndLetterCase();
    void messageLookup();
    void missingFileLeavesEverythingEnglish();
    void separatorAndPostfixSetters_data();
    void separatorAndPostfixSetters();

private:
    QString file(const QString &name) const { return dir_->filePath(name); }
    // A fresh changer pointed at a file holding lines.
    TLangChanger *changerFor(const QStringList &lines, const QString &name = "Test.lng");

    TestEnv *env_ = nullptr;
    QTemporaryDir *dir_ = nullptr;
    // Owns the changer that changerFor() handed out last. The next call destroys it, so a pointer
    // from an earlier call must not be used after that.
    std::unique_ptr<TLangChanger> lang_;
};

void TestLangChanger::initTestCase()
{
    env_ = new TestEnv;
}

// Deleting the old QTemporaryDir removes its files, so tests can reuse names such as Test.lng. The
// C locale is set again because floatValueFollowsTheDecimalSeparator() leaves a German one behind.
void TestLangChanger::init()
{
    delete dir_;
    dir_ = new QTemporaryDir;
    QLocale::setDefault(QLocale::c());
}

// The file has to be written before SetLangFile(), which reads it. The changer is new on each call
// because one that already holds this path would ignore it, as samePathTwiceDoesNothing() shows.
// The caller doesn't own the result.
TLangChanger *TestLangChanger::changerFor(const QStringList &lines, const QString &name)
{
    writeLangFile(file(name), lines);
    lang_ = std::make_unique<TLangChanger>();
    lang_->SetLangFile(file(name));
    return lang_.get();
}

// One file serves three windows: captions are found by their English text, the entries under
// [Translations] by window, control and property. The comma in "Tempo, %" stays, since a caption
// is one text, while the same comma splits the memo's value into two lines.
void TestLangChanger::germanExample()
{
    TLangChanger *lang = changerFor({"[LngCaptions]", "Open File=Datei öffnen", "Speed, %=Tempo, %", "[Messages]",
                                     "Screenshot is saved in=Bild gespeichert in", "[Translations]",
                                     "FormSetPosition.Label1.Caption=Millisekunden",
                                     "FormMemoTest.Memo1.Lines=Erste Zeile,Zweite Zeile"});
    TForm_Tessarine main;
    lang->TranslateForm(&main);
    QCOMPARE(main.ButtonOpen->text(), "Datei öffnen");
    QCOMPARE(main.GroupBox2->title(), "Tempo, %");
    QCOMPARE(main.GroupBox1->title(), "Zoom, %");
    QCOMPARE(lang->TranslateMessage("Screenshot is saved in"), "Bild gespeichert in");

    TFormSetPosition position;
    lang->TranslateForm(&position);
    QCOMPARE(position.Label1->text(), "Millisekunden");

    TFormMemoTest memo;
    lang->TranslateForm(&memo);
    QCOMPARE(memo.Memo1->toPlainText(), "Erste Zeile\nZweite Zeile");
}

// The lookup uses the caption without its outer blanks, then puts them back around the
// translation: "  Zoom, % " is looked up as "Zoom, %" and comes back with two blanks before and
// one after.
void TestLangChanger::blanksAroundACaptionStay()
{
    TLangChanger *lang = changerFor({"[LngCaptions]", "Zoom, %=Vergrößerung, %", "Speed, %  =Tempo"});
    TForm_Tessarine main;
    main.GroupBox1->setTitle("  Zoom, % ");
    main.GroupBox2->setTitle("Speed, %  ");
    lang->TranslateForm(&main);
    QCOMPARE(main.GroupBox1->title(), "  Vergrößerung, % ");
    // The key is trimmed when the file is read, so the whole text never matches; the core does.
    QCOMPARE(main.GroupBox2->title(), "Tempo  ");
}

// The item's "&Open" is compared as "Open", and the translation is set as it stands, with the "&"
// at its own place for the new shortcut letter.
void TestLangChanger::menuCaptionMatchesWithoutAmpersand()
{
    TLangChanger *lang = changerFor({"[LngCaptions]", "Open=Ö&ffnen"});
    TFormMemoTest w;
    lang->TranslateForm(&w);
    QCOMPARE(w.Item->text(), "Ö&ffnen");
    QCOMPARE(w.Amp->text(), "&Open"); // only menu items drop the "&" to match
}

void TestLangChanger::lineBreaksBothWays()
{
    TLangChanger *lang = changerFor({"[LngCaptions]", "Line one{\\n}Line two=Eins", "Title=Erste{\\n}Zweite"});
    TFormMemoTest w;
    lang->TranslateForm(&w);
    QCOMPARE(w.Lines->text(), "Eins");
    QCOMPARE(w.Title_lng->text(), "Erste\nZweite");
    // RemoveEnter() and RestoreEnter() work with "\r\n", whereas the label above gets a plain
    // "\n".
    QCOMPARE(RemoveEnter("a\r\nb\r\n"), "a{\\n}b{\\n}");
    QCOMPARE(RestoreEnter("a{\\n}{\\n}b"), "a\r\n\r\nb");
}

void TestLangChanger::bareLineBecomesAnEmptyEntryOnce()
{
    const QString path = file("Bare.lng");
    writeLangFile(path, {"; a comment", "[LngCaptions]", "  Open File  ", "Fit=Passend", "", "[Messages]"});
    TLangChanger lang;
    lang.SetLangFile(path);
    // The comment line gets its "=" too, and the blanks around "Open File" are gone. Section
    // headers and the empty line stay as they were.
    QCOMPARE(readLangFile(path), QStringList({"; a comment=", "[LngCaptions]", "Open File=", "Fit=Passend", "",
                                              "[Messages]"}));
    TForm_Tessarine main;
    lang.TranslateForm(&main);
    // An entry with an empty value counts as a translation, so it clears the caption.
    QCOMPARE(main.ButtonOpen->text(), "");
    QCOMPARE(main.ButtonFit->text(), "Passend");

    // A file with nothing to add is not touched, not even its blanks.
    const QString tidy = file("Tidy.lng");
    writeLangFile(tidy, {"  [LngCaptions]  ", " Fit = Passend "});
    // Raw bytes are compared, so that even a rewrite that did no more than trim blanks would show.
    const QByteArray before = readBytes(tidy);
    lang.SetLangFile(tidy);
    QCOMPARE(readBytes(tidy), before);
}

void TestLangChanger::samePathTwiceDoesNothing()
{
    const QString path = file("Same.lng");
    writeLangFile(path, {"[LngCaptions]", "Fit=Passend"});
    TLangChanger lang;
    lang.SetLangFile(path);
    // The file changes behind the changer's back. Had the second SetLangFile() read it, the bare
    // line would have gained its "=".
    writeLangFile(path, {"[LngCaptions]", "Fit=Passend", "Open File"});
    lang.SetLangFile(path);
    QCOMPARE(readLangFile(path).last(), "Open File");
    TForm_Tessarine main;
    lang.TranslateForm(&main);
    QCOMPARE(main.ButtonOpen->text(), "Open File"); // the bare line has no usable key yet

    // Moving to another path, even one with no file behind it, makes the changer read the first
    // file again when it returns.
    lang.SetLangFile(file("Other.lng"));
    lang.SetLangFile(path);
    QCOMPARE(readLangFile(path).last(), "Open File=");
}

void TestLangChanger::listValueSplitsAtSeparator()
{
    TLangChanger *lang = changerFor({"[Translations]", "FormMemoTest.Memo1.Lines=a, b,,c,",
                                     "FormOptions.RadioGroupGeom.Items=Wie es ist,4 : 3",
                                     "FormOptions.ComboBox1.Items=(PNG) Bild, (JPG) Foto"});
    TFormMemoTest memo;
    lang->TranslateForm(&memo);
    // The blank after a comma is dropped, an empty item in the middle stays as an empty line, and
    // the separator at the end adds no item: "a, b,,c," gives four lines.
    QCOMPARE(memo.Memo1->toPlainText(), "a\nb\n\nc");

    TFormOptions options;
    options.ComboBox1->setCurrentIndex(4);
    lang->TranslateForm(&options);
    QStringList radio;
    for (QAbstractButton *b : options.RadioGroupGeomItems->buttons())
        radio << b->text();
    // The whole list is replaced: two items leave two buttons, none blank.
    QCOMPARE(radio, QStringList({"Wie es ist", "4 : 3"}));
    QCOMPARE(options.ComboBox1->count(), 2);
    // Index 4 no longer exists in a list of two, so the selection moves to the last item, 1.
    QCOMPARE(options.ComboBox1->currentIndex(), 1);
    // The format tag is still found behind the translated text, so new item texts must not disturb
    // it.
    QCOMPARE(options.FormatTag(0), "png");

    lang->SetSeparator(";");
    // The file is replaced without another SetLangFile(), and the new value still arrives:
    // TranslateForm() reads [Translations] from the file on each call, unlike the captions kept
    // since SetLangFile().
    writeLangFile(file("Test.lng"), {"[Translations]", "FormMemoTest.Memo1.Lines=x,y;z"});
    lang->TranslateForm(&memo);
    QCOMPARE(memo.Memo1->toPlainText(), "x,y\nz");
}

void TestLangChanger::radioGroupTakesAnyNumberOfItems_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("checked"); // with the fifth item checked before
    // The expected index is the old one, 4, limited to the last item: two items give 1, seven keep
    // 4, one gives 0.
    QTest::newRow("two") << "Eins,Zwei" << QStringList{"Eins", "Zwei"} << 1;
    QTest::newRow("five") << "a,b,c,d,e" << QStringList{"a", "b", "c", "d", "e"} << 4;
    QTest::newRow("seven") << "a,b,c,d,e,f,g" << QStringList{"a", "b", "c", "d", "e", "f", "g"} << 4;
    QTest::newRow("one") << "Nur eins" << QStringList{"Nur eins"} << 0;
}

void TestLangChanger::radioGroupTakesAnyNumberOfItems()
{
    QFETCH(QString, value);
    QFETCH(QStringList, items);
    QFETCH(int, checked);
    TLangChanger *lang = changerFor({"[Translations]", "FormOptions.RadioGroupGeom.Items=" + value});
    TFormOptions options;
    options.SetGeomItemIndex(4);
    lang->TranslateForm(&options);
    const QList<QAbstractButton *> buttons = options.RadioGroupGeomItems->buttons();
    QStringList texts;
    for (QAbstractButton *b : buttons) {
        texts << b->text();
        // isHidden() is asked rather than isVisible(), which is false for the children of a window
        // not yet shown.
        QVERIFY(!b->isHidden());
        // Every button inside the group, below its caption, none over another.
        QVERIFY(options.RadioGroupGeom->rect().contains(b->geometry()));
        if (b != buttons.constFirst())
            QVERIFY(b->y() >= buttons.at(buttons.indexOf(b) - 1)->geometry().bottom());
    }
    QCOMPARE(texts, items);
    QCOMPARE(options.GeomItemIndex(), checked);
    // The ids must run from 0 without a gap, also for added buttons: with seven items the last one
    // has id 6.
    QCOMPARE(options.RadioGroupGeomItems->id(buttons.constLast()), int(items.size()) - 1);
}

// The template writer reads a template its user saved without the mark, and keeps its entries.
void TestLangChanger::templateKeepsAFileWithoutMark()
{
    const QString native = file("Native.lng");
    QByteArray bytes;
    // Writes UTF-16 by hand, low byte first and with no mark in front, so "G" becomes the bytes 47
    // 00.
    for (QChar c : QString("[Translations]\r\nFormSetPosition.Button1.Caption=Gut\r\n"))
        bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    writeBytes(native, bytes);
    TLangChanger lang;
    lang.TemplateFile = native;
    TFormSetPosition position;
    QVERIFY(lang.SaveProperties(&position, TSaveKindProperties::skStringProperties));
    const QStringList lines = readLangFile(native);
    QVERIFY(lines.contains("FormSetPosition.Button1.Caption=Ok")); // replaced in place
    QVERIFY(lines.contains("FormSetPosition.Label1.Caption=Milliseconds"));
    // New entries join the section already there. A second header would mean the first had not
    // been recognised.
    QCOMPARE(lines.count("[Translations]"), 1);
    // A zero character left in a line would show that the two-byte text had been read one byte at
    // a time.
    QVERIFY(!lines.join('\n').contains(QChar(0)));
}

void TestLangChanger::integerValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::newRow("number") << "300" << 300;
    // 326 is the window's own width, which remains when a value is refused as a whole; "300px" is
    // not cut down to 300.
    QTest::newRow("not a number") << "abc" << 326;
    QTest::newRow("trailing letters") << "300px" << 326;
    // This is 2^32 + 300, which would wrap round to a plausible 300 if it were squeezed into 32
    // bits.
    QTest::newRow("beyond 32 bits") << "4294967596" << 326;
    QTest::newRow("decimal") << "300.5" << 326;
    // A number too large is limited to the width of the whole desktop. That differs between
    // machines, so -1 tells integerValues() to ask the screen.
    QTest::newRow("beyond the desktop") << "30000" << -1;
}

void TestLangChanger::integerValues()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    TLangChanger *lang = changerFor({"[Translations]", "FormSetPosition.Width=" + value});
    TFormSetPosition position;
    lang->TranslateForm(&position);
    QCOMPARE(position.width(), width < 0 ? position.screen()->virtualSize().width() : width);
}

void TestLangChanger::floatValueFollowsTheDecimalSeparator()
{
    TLangChanger *lang = changerFor({"[Translations]", "FormMemoTest.Ratio.Value=1.5"});
    {
        TFormMemoTest w;
        lang->TranslateForm(&w);
        QCOMPARE(w.Ratio->value(), 2.25); // "1,5" is no number where the separator is "."
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A second window is needed to start from 2.25 again, so that 1.5 can come from this
    // translation alone.
    TFormMemoTest w;
    lang->TranslateForm(&w);
    QCOMPARE(w.Ratio->value(), 1.5);
}

void TestLangChanger::translationsReachOnlyTheirWindow()
{
    // Names match in any letter case. An entry without a window name reaches no window, and an
    // unknown control or property is passed over without harm to the other entries.
    TLangChanger *lang = changerFor({"[Translations]", "FormOptions.Caption=Einstellungen",
                                     "formsetposition.label1.caption=Millisekunden", "Caption=Keiner",
                                     "FormOptions.NoSuchControl.Caption=x", "FormOptions.GroupBox1.Nothing=x"});
    TFormOptions options;
    TFormSetPosition position;
    TForm_Tessarine main;
    const QString mainCaption = main.windowTitle();
    // The casts give the list one element type; the three different pointer types could not form a
    // list for the loop.
    for (QWidget *w : {static_cast<QWidget *>(&options), static_cast<QWidget *>(&position),
                       static_cast<QWidget *>(&main)})
        lang->TranslateForm(w);
    QCOMPARE(options.windowTitle(), "Einstellungen");
    QCOMPARE(position.windowTitle(), "Set Position");
    QCOMPARE(position.Label1->text(), "Millisekunden");
    QCOMPARE(main.windowTitle(), mainCaption);
    QCOMPARE(options.GroupBox1->title(), "Save");
}

void TestLangChanger::sharedComponentsAndPaths()
{
    // These entries carry no window name. "Tool1.Action.Caption" goes through the button's action
    // to its text; a path that meets an unknown property, or a text where an object is needed,
    // changes nothing.
    TLangChanger *lang = changerFor({"[LngControls]", "Title_lng.Caption=Überschrift", "Tool1.Action.Caption=Los",
                                     "Tool1.Missing.Caption=x", "Memo1.Lines.Caption=x"});
    TFormMemoTest w;
    lang->TranslateForm(&w);
    QCOMPARE(w.Title_lng->text(), "Überschrift");
    QCOMPARE(w.Action1->text(), "Los");
    QCOMPARE(w.Tool1->text(), "Los");
    QCOMPARE(w.Memo1->toPlainText(), "first\nsecond");
}

void TestLangChanger::textValueKeepsTheOldBlanks()
{
    // The value's own outer blanks are dropped and those of the old text used: "Path : " has none
    // in front and one behind, so the result ends in one blank, not two.
    TLangChanger *lang = changerFor({"[Translations]", "FormOptions.Label3.Caption=  Ordner :  "});
    TFormOptions options;
    QCOMPARE(options.Label3->text(), "Path : ");
    lang->TranslateForm(&options);
    QCOMPARE(options.Label3->text(), "Ordner : ");
}

void TestLangChanger::commentsAndLetterCase()
{
    // The first entry for a key wins, regardless of letter case, also across two sections of the
    // same name: "Passend" beats the later "fit", and "Optionen" beats the merged one. Entries
    // before any section are ignored.
    TLangChanger *lang = changerFor({"Fit=before any section", "; Fit=comment", "[lngcaptions]", "#Fit=comment key",
                                     "FIT=Passend", "fit=second of a key", "Options=Optionen", "[LngCaptions]",
                                     "Options=merged, but later", "SnapShot=Foto", "ButtonOpen=renamed",
                                     "[Messages]", "#x=kept"});
    TForm_Tessarine main;
    lang->TranslateForm(&main);
    QCOMPARE(main.ButtonOpen->objectName(), "ButtonOpen"); // a component's name is no text to translate
    QCOMPARE(main.ButtonFit->text(), "Passend");
    QCOMPARE(main.ButtonOptions->text(), "Optionen");
    QCOMPARE(main.ButtonSnapshot->text(), "Foto");
    QCOMPARE(lang->TranslateMessage("#x"), "kept"); // "#" marks comments only in the key lists
}

void TestLangChanger::messageLookup()
{
    TLangChanger *lang = changerFor({"[LngCaptions]", "Play=Abspielen", "Stop=Halt", "[Messages]", "Play=Los",
                                     "Two{\\n}lines=Zwei{\\n}Zeilen"});
    // [Messages] is searched first, then [LngCaptions], which supplies "Halt" for "Stop". A text
    // found in neither comes back unchanged.
    QCOMPARE(lang->TranslateMessage("Play"), "Los");
    QCOMPARE(lang->TranslateMessage("Stop"), "Halt");
    QCOMPARE(lang->TranslateMessage("Pause"), "Pause");
    QCOMPARE(lang->TranslateMessage("  Play "), "  Los ");
    QCOMPARE(lang->TranslateMessage("Two\nlines"), "Zwei\nZeilen");
    // The free function takes the file path with the call and returns breaks as "\r\n", where the
    // method above gives "\n". It restores "{\n}" even when the file doesn't exist, as the last
    // check shows.
    QCOMPARE(LngTranslateMessage(file("Test.lng"), "Two\r\nlines"), "Zwei\r\nZeilen");
    QCOMPARE(LngTranslateMessage(QString(), "Play"), "Play");
    QCOMPARE(LngTranslateMessage(file("None.lng"), "Play{\\n}"), "Play\r\n");
}

void TestLangChanger::missingFileLeavesEverythingEnglish()
{
    TLangChanger lang;
    TForm_Tessarine main;
    lang.TranslateForm(&main); // no file set yet
    lang.SetLangFile(file("Missing.lng"));
    // The path is remembered although nothing could be read, and setting it must not create the
    // file.
    QCOMPARE(lang.LangFile(), file("Missing.lng"));
    lang.TranslateForm(&main);
    QVERIFY(!QFile::exists(file("Missing.lng")));
    QCOMPARE(main.ButtonOpen->text(), "Open File");
    QCOMPARE(main.Open1->text(), "Open");
    QCOMPARE(lang.TranslateMessage("Play"), "Play");
}

void TestLangChanger::separatorAndPostfixSetters_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("postfix");
    QTest::newRow("other") << ";" << ";" << ";";
    QTest::newRow("kept untrimmed") << " ; " << " ; " << " ; ";
    QTest::newRow("empty restores default") << "" << "," << "_lng";
    QTest::newRow("blanks restore default") << " \t " << "," << "_lng";
}

void TestLangChanger::separatorAndPostfixSetters()
{
    QFETCH(QString, value);
    QFETCH(QString, separator);
    QFETCH(QString, postfix);
    TLangChanger lang;
    // Both settings are first moved off their defaults. Otherwise the rows that expect "," and
    // "_lng" would also pass if the setters ignored a blank value.
    lang.SetSeparator("|");
    lang.SetLngPostfix("_x");
    lang.SetSeparator(value);
    lang.SetLngPostfix(value);
    QCOMPARE(lang.Separator(), separator);
    QCOMPARE(lang.LngPostfix(), postfix);
}

// Provides a main() with a QApplication, which must exist before any of the windows is built.
QTEST_MAIN(TestLangChanger)
#include "tst_langchanger.moc"
