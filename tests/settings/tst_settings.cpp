// LoadSettings and SaveSettings against real settings files in an isolated home. The files
// are written and checked as text, independently of the store's own parser where it matters.
#include "platform/registry/RegistryStore.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"
#include "TestGuard.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Runs the load and save of the global Settings against registry-style text files and compares
// both the fields and the bytes left on disk. Nearly every test makes its own TestEnv, writes a
// per-user or machine-wide file, calls LoadSettings(), checks Settings, then calls SaveSettings()
// and reads the file again. The small builders below supply the file text, and Field() lets a data
// row name the member it checks. Because Settings outlives each test, init() resets it, and tests
// that prove a round trip clear it again before the second load.
const QByteArray Header = "Windows Registry Editor Version 5.00\n\n";
// Key names in brackets carry single backslashes in the file; the doubling here is C++ escaping.
// Inside quoted values the file itself doubles them.
const QByteArray OptionsSection = "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\n";
const QString UserKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine");

// Adds no line end of its own, so the caller's last option line must bring one.
QByteArray UserFile(const QByteArray &optionLines) { return Header + OptionsSection + optionLines; }

QByteArray MachineFile(const QByteArray &optionLines)
{
    return Header + "[HKEY_LOCAL_MACHINE\\Software\\Holvenor\\Tessarine\\Options]\n" + optionLines;
}

// hex(type): list of text as UTF-16LE with its closing NUL, as the registry editor writes it.
QByteArray HexText(int type, const QString &text)
{
    // For type 2 and the text "2" (U+0032) the result is hex(2):32,00,00,00. Each character gives
    // its low byte first, and its trailing comma joins it to the next one or to the NUL.
    QByteArray out = "hex(" + QByteArray::number(type, 16) + "):";
    for (QChar c : text)
        out += QByteArray::number(c.unicode() & 0xff, 16).rightJustified(2, '0') + ','
               + QByteArray::number(c.unicode() >> 8, 16).rightJustified(2, '0') + ',';
    return out + "00,00";
}

// Reads the member as it stands at the time of the call. The name must match exactly, case
// included; an unknown one gives an invalid QVariant, which fails the comparison with the row's
// expected value.
QVariant Field(const QString &name)
{
    const TSettings &s = Settings;
    if (name == u"Language") return s.Language;
    if (name == u"FirstStart") return s.FirstStart;
    if (name == u"SaveMode") return s.SaveMode;
    if (name == u"Extension") return s.Extension;
    if (name == u"Path") return s.Path;
    if (name == u"SaveName") return s.SaveName;
    if (name == u"NeedEdit") return s.NeedEdit;
    if (name == u"FlipVert") return s.FlipVert;
    if (name == u"FlipHor") return s.FlipHor;
    if (name == u"Geometry") return s.Geometry;
    if (name == u"GeomX") return s.GeomX;
    if (name == u"GeomY") return s.GeomY;
    if (name == u"UseSkin") return s.UseSkin;
    if (name == u"Deinterlace") return s.Deinterlace;
    if (name == u"DisplayAspect") return s.DisplayAspect;
    if (name == u"ToneMap") return s.ToneMap;
    if (name == u"HighBitDepth") return s.HighBitDepth;
    if (name == u"CropBars") return s.CropBars;
    if (name == u"NameTemplate") return s.NameTemplate;
    if (name == u"SubtitleLanguages") return s.SubtitleLanguages;
    if (name == u"SubtitlesInSnapshots") return s.SubtitlesInSnapshots;
    if (name == u"Quality") return s.Quality;
    if (name == u"EmbedSource") return s.EmbedSource;
    return {};
}

// The 23 values SaveSettings writes for the defaults of a first start, FirstStart aside.
QByteArray DefaultValues(const QString &defaultPath, const char *firstStart)
{
    // The order and the form of each line matter, because callers compare whole files with this
    // text. Switches and texts are quoted, numbers are eight hex digits, so Quality 0000005a is
    // 90. The path goes in unescaped and must therefore hold no quote or backslash.
    return QByteArray("\"Language\"=\"English\"\n\"FirstStart\"=\"") + firstStart
           + "\"\n\"SaveMode\"=\"1\"\n\"Extension\"=\"jpg\"\n\"Path\"=\"" + defaultPath.toUtf8()
           + "\"\n\"SaveName\"=\"snapshot\"\n\"NeedEdit\"=\"0\"\n\"FlipVert\"=\"0\"\n"
             "\"FlipHor\"=\"0\"\n\"Geometry\"=dword:00000000\n\"GeomX\"=dword:00000003\n"
             "\"GeomY\"=dword:00000002\n\"UseSkin\"=\"0\"\n"
             "\"Deinterlace\"=dword:00000000\n\"DisplayAspect\"=\"1\"\n\"ToneMap\"=dword:00000000\n"
             "\"HighBitDepth\"=\"0\"\n\"CropBars\"=dword:00000000\n\"NameTemplate\"=\"\"\n"
             "\"SubtitleLanguages\"=\"\"\n\"SubtitlesInSnapshots\"=\"1\"\n"
             "\"Quality\"=dword:0000005a\n\"EmbedSource\"=\"1\"\n";
}

// Limits the size of every file this process writes, as a full disk would, while alive.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        // Keeps both limits, because the destructor needs the old soft limit to put it back.
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. A process may raise that again up to its hard limit,
        // whereas a lowered hard limit could not be undone without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit covers every file the process writes, so keep the object's scope down to the save
    // under test.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so no value loaded by an earlier one can
    // pass for a default.
    void init() { Settings = TSettings{}; }

    void firstStart()
    {
        TestEnv env;
        GUARD_SETTINGS(LoadSettings());

        const QString defaultPath = env.home() + QStringLiteral("/Pictures/Tessarine/");
        QCOMPARE(Settings.DefaultPath, defaultPath);
        // LoadSettings() creates the default picture folder itself; nothing in the test does.
        QVERIFY(QFileInfo(defaultPath).isDir());
        QCOMPARE(Settings.Language, QStringLiteral("English"));
        QCOMPARE(Settings.FirstStart, true);
        QCOMPARE(Settings.SaveMode, true);
        QCOMPARE(Settings.Extension, QStringLiteral("jpg"));
        QCOMPARE(Settings.Path, defaultPath);
        QCOMPARE(Settings.SaveName, QStringLiteral("snapshot"));
        QCOMPARE(Settings.NeedEdit, false);
        QCOMPARE(Settings.FlipVert, false);
        QCOMPARE(Settings.FlipHor, false);
        QCOMPARE(Settings.Geometry, 0);
        QCOMPARE(Settings.GeomX, 3);
        QCOMPARE(Settings.GeomY, 2);
        QCOMPARE(Settings.UseSkin, false);
        QCOMPARE(Settings.Deinterlace, 0); // Auto
        QCOMPARE(Settings.DisplayAspect, true);
        QCOMPARE(Settings.ToneMap, 0); // Auto
        QCOMPARE(Settings.HighBitDepth, false);

        // The per-user key exists, empty, before anything is saved.
        const QByteArray keyOnly = Header + "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine]\n\n";
        // Loading alone writes this much: the header and the program's key, without an Options
        // section.
        QCOMPARE(readTestFile(env.userSettingsFile()), keyOnly);

        // Loading leaves the flag set, so the test clears it to have "0" written.
        Settings.FirstStart = false;
        SaveSettings();
        // Compares the whole file: the key from the load stays first, Options follows it, and a
        // blank line closes each section.
        QCOMPARE(readTestFile(env.userSettingsFile()),
                 keyOnly + OptionsSection + DefaultValues(defaultPath, "0") + "\n");

        // Clears memory, so the values checked next can only come from the file.
        Settings = TSettings{};
        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Settings.FirstStart, false);
        QCOMPARE(Settings.Path, defaultPath);
    }

    // Values missing from an older file take their defaults on load, and the save adds them behind
    // the lines already there.
    void fileFromBeforeThePictureValues()
    {
        // Written by a version that knew only the first thirteen values.
        TestEnv env;
        // SaveMode, Extension, Path, SaveName, FlipVert and Geometry differ from the defaults, so
        // a save that fell back to defaults would not reproduce this block.
        const QByteArray old = "\"Language\"=\"English\"\n\"FirstStart\"=\"0\"\n\"SaveMode\"=\"0\"\n"
                               "\"Extension\"=\"png\"\n\"Path\"=\"/shots/\"\n\"SaveName\"=\"frame\"\n"
                               "\"NeedEdit\"=\"0\"\n\"FlipVert\"=\"1\"\n\"FlipHor\"=\"0\"\n"
                               "\"Geometry\"=dword:00000002\n\"GeomX\"=dword:00000003\n"
                               "\"GeomY\"=dword:00000002\n\"UseSkin\"=\"0\"\n";
        writeTestFile(env.userSettingsFile(), UserFile(old));
        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Settings.Geometry, 2);
        QCOMPARE(Settings.FlipVert, true);
        QCOMPARE(Settings.Deinterlace, 0);
        QCOMPARE(Settings.DisplayAspect, true);
        QCOMPARE(Settings.ToneMap, 0);
        QCOMPARE(Settings.HighBitDepth, false);

        SaveSettings();
        // The search text runs straight from the old block into the new lines, so it also proves
        // that the old lines kept their order and that nothing came between.
        QVERIFY2(readTestFile(env.userSettingsFile())
                     .contains(old + "\"Deinterlace\"=dword:00000000\n\"DisplayAspect\"=\"1\"\n"
                                     "\"ToneMap\"=dword:00000000\n\"HighBitDepth\"=\"0\"\n"),
                 readTestFile(env.userSettingsFile()).constData());
    }

    // The rows show three rules. A number keeps the form it was stored in, text or DWORD. A switch
    // is written back as text "0" or "1", whatever form it had. Text that is no usable number
    // gives the default.
    void typeRules_data()
    {
        // An empty user or machine column means that file is not written for the row.
        QTest::addColumn<QByteArray>("user");    // lines of the per-user Options key
        QTest::addColumn<QByteArray>("machine"); // lines of the machine-wide Options key
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QByteArray>("saved");   // the line SaveSettings writes for it

        QTest::newRow("Geometry text 2 stays text")
            << QByteArray("\"Geometry\"=\"2\"") << QByteArray() << "Geometry" << QVariant(2)
            << QByteArray("\"Geometry\"=\"2\"");
        QTest::newRow("Geometry DWORD stays DWORD")
            << QByteArray("\"Geometry\"=dword:00000004") << QByteArray() << "Geometry" << QVariant(4)
            << QByteArray("\"Geometry\"=dword:00000004");
        // The 32 bits are read as two's complement, so ffffffff is -1 and goes back out as the
        // same digits.
        QTest::newRow("GeomX DWORD is signed")
            << QByteArray("\"GeomX\"=dword:ffffffff") << QByteArray() << "GeomX" << QVariant(-1)
            << QByteArray("\"GeomX\"=dword:ffffffff");
        QTest::newRow("GeomY negative text")
            << QByteArray("\"GeomY\"=\"-7\"") << QByteArray() << "GeomY" << QVariant(-7)
            << QByteArray("\"GeomY\"=\"-7\"");
        // 2147483648 is one more than a signed 32-bit number can hold. The value falls back to 3,
        // yet it is still saved as text because it was stored as text.
        QTest::newRow("GeomX text past 32 bits gives default")
            << QByteArray("\"GeomX\"=\"2147483648\"") << QByteArray() << "GeomX" << QVariant(3)
            << QByteArray("\"GeomX\"=\"3\"");
        QTest::newRow("UseSkin DWORD 1 becomes text")
            << QByteArray("\"UseSkin\"=dword:00000001") << QByteArray() << "UseSkin" << QVariant(true)
            << QByteArray("\"UseSkin\"=\"1\"");
        // Whatever is not zero counts as true, and the save reduces it to 1.
        QTest::newRow("FlipVert DWORD 5 is true")
            << QByteArray("\"FlipVert\"=dword:00000005") << QByteArray() << "FlipVert"
            << QVariant(true) << QByteArray("\"FlipVert\"=\"1\"");
        QTest::newRow("NeedEdit text 2 is true")
            << QByteArray("\"NeedEdit\"=\"2\"") << QByteArray() << "NeedEdit" << QVariant(true)
            << QByteArray("\"NeedEdit\"=\"1\"");
        QTest::newRow("SaveMode text 0 is false")
            << QByteArray("\"SaveMode\"=\"0\"") << QByteArray() << "SaveMode" << QVariant(false)
            << QByteArray("\"SaveMode\"=\"0\"");
        // The default here is true and in the next row false, so between them they tell a real
        // default from a fixed result for bad text.
        QTest::newRow("FirstStart text yes gives default")
            << QByteArray("\"FirstStart\"=\"yes\"") << QByteArray() << "FirstStart" << QVariant(true)
            << QByteArray("\"FirstStart\"=\"1\"");
        QTest::newRow("FlipHor empty text gives default")
            << QByteArray("\"FlipHor\"=\"\"") << QByteArray() << "FlipHor" << QVariant(false)
            << QByteArray("\"FlipHor\"=\"0\"");
        // An empty text is a value in its own right, so DefaultPath does not take its place.
        QTest::newRow("empty Path stays empty")
            << QByteArray("\"Path\"=\"\"") << QByteArray() << "Path" << QVariant(QString())
            << QByteArray("\"Path\"=\"\"");
        QTest::newRow("Path elsewhere")
            << QByteArray("\"Path\"=\"/elsewhere/shots/\"") << QByteArray() << "Path"
            << QVariant(QStringLiteral("/elsewhere/shots/")) << QByteArray("\"Path\"=\"/elsewhere/shots/\"");
        // With no per-user value the machine-wide one applies, and the save then writes it to the
        // per-user file.
        QTest::newRow("machine-wide German")
            << QByteArray() << QByteArray("\"Language\"=\"German\"") << "Language"
            << QVariant(QStringLiteral("German")) << QByteArray("\"Language\"=\"German\"");
        // The machine-wide value steps in only when the per-user one is absent, not when it is
        // empty.
        QTest::newRow("per-user empty Language wins")
            << QByteArray("\"Language\"=\"\"") << QByteArray("\"Language\"=\"German\"") << "Language"
            << QVariant(QString()) << QByteArray("\"Language\"=\"\"");
        // A machine-wide value of the wrong type is passed over for the default, while
        // refusedTypes() shows that a per-user one can stop the load.
        QTest::newRow("machine-wide Language not text")
            << QByteArray() << QByteArray("\"Language\"=dword:00000001") << "Language"
            << QVariant(QStringLiteral("English")) << QByteArray("\"Language\"=\"English\"");
        // The variable name stays as literal text, and the save writes the value as plain quoted
        // text, not in the hex(2) form it was read from.
        QTest::newRow("REG_EXPAND_SZ not expanded")
            << "\"Language\"=" + HexText(2, QStringLiteral("%HOME%/x")) << QByteArray() << "Language"
            << QVariant(QStringLiteral("%HOME%/x")) << QByteArray("\"Language\"=\"%HOME%/x\"");
        // Reading stops at the first NUL, so "cd" is gone after the save.
        QTest::newRow("text up to NUL")
            << "\"SaveName\"=" + HexText(1, QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))
            << QByteArray() << "SaveName" << QVariant(QStringLiteral("ab"))
            << QByteArray("\"SaveName\"=\"ab\"");
        QTest::newRow("Extension PNG kept")
            << QByteArray("\"Extension\"=\"PNG\"") << QByteArray() << "Extension"
            << QVariant(QStringLiteral("PNG")) << QByteArray("\"Extension\"=\"PNG\"");
        QTest::newRow("Deinterlace text 2 (Never) stays text")
            << QByteArray("\"Deinterlace\"=\"2\"") << QByteArray() << "Deinterlace" << QVariant(2)
            << QByteArray("\"Deinterlace\"=\"2\"");
        QTest::newRow("ToneMap DWORD 1 (Never) stays DWORD")
            << QByteArray("\"ToneMap\"=dword:00000001") << QByteArray() << "ToneMap" << QVariant(1)
            << QByteArray("\"ToneMap\"=dword:00000001");
        QTest::newRow("DisplayAspect DWORD 0 becomes text")
            << QByteArray("\"DisplayAspect\"=dword:00000000") << QByteArray() << "DisplayAspect" << QVariant(false)
            << QByteArray("\"DisplayAspect\"=\"0\"");
        QTest::newRow("HighBitDepth text 1")
            << QByteArray("\"HighBitDepth\"=\"1\"") << QByteArray() << "HighBitDepth" << QVariant(true)
            << QByteArray("\"HighBitDepth\"=\"1\"");
        // The lookup ignores case, but the saved line keeps the spelling already in the file.
        QTest::newRow("value names ignore case")
            << QByteArray("\"geometry\"=dword:00000002") << QByteArray() << "Geometry" << QVariant(2)
            << QByteArray("\"geometry\"=dword:00000002");
    }

    void typeRules()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, machine);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QFETCH(QByteArray, saved);

        TestEnv env;
        if (!user.isEmpty())
            writeTestFile(env.userSettingsFile(), UserFile(user + '\n'));
        if (!machine.isEmpty())
            writeTestFile(env.machineSettingsFile(), MachineFile(machine + '\n'));
        // Taken before the load, so the last check covers both the load and the save: neither may
        // change the machine-wide file.
        const QByteArray machineBefore = readTestFile(env.machineSettingsFile());

        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Field(field), expected);
        // The default folder is made even in rows where Path is empty or points elsewhere.
        QVERIFY(QFileInfo(env.home() + QStringLiteral("/Pictures/Tessarine")).isDir());

        SaveSettings();
        // Split into lines so that contains() and count() compare whole lines, not pieces of
        // longer ones.
        const QList<QByteArray> lines = readTestFile(env.userSettingsFile()).split('\n');
        QVERIFY2(lines.contains(saved), readTestFile(env.userSettingsFile()).constData());
        // A save that added a second line for the same value, where it should replace the first,
        // would give 2.
        QCOMPARE(lines.count(saved), 1);
        QCOMPARE(readTestFile(env.machineSettingsFile()), machineBefore);
    }

    // Each row stores one per-user value in a type its field does not accept, together with the
    // type name the error has to show.
    void refusedTypes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("DWORD Path") << QByteArray("\"Path\"=dword:00000001") << "Path" << "REG_DWORD";
        QTest::newRow("binary FirstStart") << QByteArray("\"FirstStart\"=hex:01") << "FirstStart" << "REG_BINARY";
        // The same type is accepted for Language in typeRules_data(); a number does not take it.
        QTest::newRow("expandable Geometry")
            << "\"Geometry\"=" + HexText(2, QStringLiteral("2")) << "Geometry" << "REG_EXPAND_SZ";
        // The bytes are "A", its closing NUL, and the extra NUL that ends the list.
        QTest::newRow("multi-text Language")
            << QByteArray("\"Language\"=hex(7):41,00,00,00,00,00") << "Language" << "REG_MULTI_SZ";
        QTest::newRow("QWORD UseSkin")
            << QByteArray("\"UseSkin\"=hex(b):01,00,00,00,00,00,00,00") << "UseSkin" << "REG_QWORD";
        // A type without a known name is reported by its number in hex.
        QTest::newRow("unknown type Extension") << QByteArray("\"Extension\"=hex(4d2):00") << "Extension"
                                                << "type 0x4d2";
    }

    void refusedTypes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        QFETCH(QString, type);

        TestEnv env;
        const QByteArray file = UserFile(line + '\n');
        writeTestFile(env.userSettingsFile(), file);
        QString message;
        // Only SettingsError is caught. If the load accepts the value, message stays empty and the
        // comparison below fails.
        try {
            LoadSettings();
        } catch (const SettingsError &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("The setting \"%1\" in %2 has a type that cannot be read (%3).")
                              .arg(name, env.userSettingsFile(), type));
        // A refused load must leave the file exactly as it was, so the user's value is still
        // there.
        QCOMPARE(readTestFile(env.userSettingsFile()), file);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<bool>("unreadable");    // the settings file is a folder
        QTest::addColumn<int>("geometry");
        QTest::addColumn<int>("geomY");
        QTest::addColumn<bool>("keptAsBad"); // lines not understood: the file is kept beside

        // The same bytes on every run. Without the i / 7 term the pattern would repeat every 256
        // bytes.
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 131 + i / 7) & 0xff);
        const QByteArray good = UserFile("\"Geometry\"=dword:00000002\n\"GeomY\"=dword:00000009\n");
        // A default-built QByteArray is null, while the one made from "" in the next row is empty
        // but not null; damagedFiles() tells the two apart with isNull() and writes a file only
        // for the second.
        QTest::newRow("missing") << QByteArray() << false << 0 << 2 << false;
        QTest::newRow("empty") << QByteArray("") << false << 0 << 2 << false;
        QTest::newRow("binary garbage") << garbage << false << 0 << 2 << true;
        // The GeomY line is well formed, yet 2 is expected: it follows the [-HKEY_X] line and so
        // no longer belongs to Options. The Path line has ten digits, so it is dropped as
        // malformed and not refused as a DWORD.
        QTest::newRow("malformed among good lines")
            << UserFile("\"Geometry\"=dword:00000002\nrandom words\n\"GeomX\"=hex:zz\n"
                        "\"SaveName\"=\"unterminated\n\"Path\"=dword:1234567890\n[-HKEY_X]\n"
                        "\"GeomY\"=dword:00000009\n")
            << false << 2 << 2 << true;
        // The long line is 8 MiB. Reading has to pick up again after it, since GeomY comes behind
        // it and must be 9.
        QTest::newRow("huge line")
            << UserFile("\"Geometry\"=dword:00000002\n" + QByteArray(8 << 20, 'x')
                        + "\n\"GeomY\"=dword:00000009\n")
            << false << 2 << 9 << true;
        QTest::newRow("unreadable") << QByteArray() << true << 0 << 2 << false;
        // Old Mac editors end lines in CR alone.
        QTest::newRow("cr line ends") << QByteArray(good).replace('\n', '\r') << false << 2 << 9 << false;
        QTest::newRow("cr lf line ends") << QByteArray(good).replace("\n", "\r\n") << false << 2 << 9 << false;
        // Uses CR, LF and CR LF in one file. All lines are understood, so no copy is kept.
        QTest::newRow("mixed line ends")
            << QByteArray(Header).replace("\n", "\r") + OptionsSection + "\"Geometry\"=dword:00000002\r\n\"GeomY\"=dword:00000009\r"
            << false << 2 << 9 << false;
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, unreadable);
        QFETCH(int, geometry);
        QFETCH(int, geomY);
        QFETCH(bool, keptAsBad);

        TestEnv env;
        const QString file = env.userSettingsFile();
        // A folder at the file's own path cannot be opened as a file, whatever rights the test
        // runs with.
        if (unreadable)
            QVERIFY(QDir().mkpath(file));
        else if (!content.isNull())
            writeTestFile(file, content);
        // ignoreMessage() also demands the message: the test fails if it does not come. Each call
        // covers one occurrence, so the save further down registers its own.
        if (unreadable) // once at start, once at close
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read")));
        // The path is escaped because it may hold characters with a meaning in a pattern. The last
        // dot in ".bad." is the full stop of the message.
        if (keptAsBad) // said once, when the file is first replaced
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be read \\(\\d+\\); it is kept as ")
                                                                  + QRegularExpression::escape(file + ".bad.") + "$"));

        GUARD_SETTINGS(LoadSettings());
        // Gives the path of the kept copy, or an empty text when everything was understood.
        QCOMPARE(SettingsFileKeptAs(), keptAsBad ? file + ".bad" : QString());
        if (keptAsBad) // kept before anything replaced it
            QCOMPARE(readTestFile(file + ".bad"), content);
        QCOMPARE(Settings.Geometry, geometry);
        // No row holds a readable GeomX, so the default 3 applies throughout; the same goes for
        // SaveName and Path below.
        QCOMPARE(Settings.GeomX, 3);
        QCOMPARE(Settings.GeomY, geomY);
        QCOMPARE(Settings.SaveName, QStringLiteral("snapshot"));
        QCOMPARE(Settings.Path, Settings.DefaultPath);
        QVERIFY(QFileInfo(Settings.DefaultPath).isDir());

        if (unreadable) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read")));
            SaveSettings();
            QVERIFY(QFileInfo(file).isDir()); // left as it was
            return;
        }
        // By now the usual path holds a file that parses and has the program's key, in the missing
        // and garbage rows too.
        QVERIFY(Registry::Store::Load(file).KeyExists(UserKey));
        // A value found in no row, so the second load proves that this save reached the file.
        Settings.GeomX = 11;
        SaveSettings();
        // What was not understood is never lost: the file as it was lies beside, just once.
        const QStringList beside = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed as well, so a leftover temporary file would show up. entryList()
        // sorts by name, which puts the .reg file first.
        QCOMPARE(beside, keptAsBad ? QStringList({"Tessarine.reg", "Tessarine.reg.bad"}) : QStringList{"Tessarine.reg"});
        if (keptAsBad)
            QCOMPARE(readTestFile(file + ".bad"), content);
        const Registry::Store saved = Registry::Store::Load(file);
        // The full set of settings and nothing more: no broken line has turned into a value.
        QCOMPARE(saved.ValueNames(UserKey + QStringLiteral("\\Options")).size(), 23);
        // Cleared so that Geometry and GeomY have to come back from the saved file.
        Settings = TSettings{};
        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Settings.Geometry, geometry);
        QCOMPARE(Settings.GeomX, 11);
        QCOMPARE(Settings.GeomY, geomY);
    }

    // Keys and values the program does not own, of every type, come through a load and save
    // byte for byte; the settings values already there keep their places.
    void otherKeysAndTypesSurvive()
    {
        TestEnv env;
        // Written in the exact layout a save produces, including the blank line after each section
        // and the wrapped hex line, because the comparison is byte for byte. Language must stay
        // last in Options: the expected text is built by finding that line with the blank line
        // after it.
        const QByteArray before =
            Header
            + "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine]\n"
              "\"InstallDate\"=hex(b):00,80,3e,d5,de,b1,9d,01\n\n"
            + OptionsSection
            + "@=\"kept\"\n"
              "\"Geometry\"=\"2\"\n"
              "\"Comment\"=\"a \\\"quoted\\\" C:\\\\path\"\n"
              "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
              "\"Nothing\"=hex(0):\n"
              "\"Odd\"=hex(4d2):01,02\n"
              "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
              "  16,17,18,19,1a,1b,1c,1d\n"
              "\"Language\"=\"German\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options\\Sub]\n"
              "\"x\"=dword:00000001\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Elsewhere]\n"
              "\"y\"=\"z\"\n"
              "\n";
        writeTestFile(env.userSettingsFile(), before);

        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(readTestFile(env.userSettingsFile()), before); // the key exists: nothing written
        QCOMPARE(Settings.Geometry, 2);
        QCOMPARE(Settings.Language, QStringLiteral("German"));
        SaveSettings();

        // FirstStart is "1" because the file does not hold it, so the default true is saved.
        QByteArray appended = DefaultValues(Settings.DefaultPath, "1");
        // Language and Geometry already have lines in the file and keep them, Geometry still as
        // text, so only the other 21 values are added.
        appended.replace("\"Language\"=\"English\"\n", "");
        appended.replace("\"Geometry\"=dword:00000000\n", "");
        QByteArray expected = before;
        // The new lines go in after the last value of Options and before its closing blank line,
        // ahead of the Sub section.
        expected.replace("\"Language\"=\"German\"\n\n", "\"Language\"=\"German\"\n" + appended + "\n");
        QCOMPARE(readTestFile(env.userSettingsFile()), expected);
    }

    // A save that fails halfway, as on a full disk, leaves the previous file whole and no
    // temporary file behind; the next save that can write replaces it whole.
    void saveIsAtomic()
    {
        TestEnv env;
        const QString file = env.userSettingsFile();
        const QByteArray old = UserFile("\"SaveName\"=\"old\"\n\"Geometry\"=dword:00000001\n");
        writeTestFile(file, old);
        GUARD_SETTINGS(LoadSettings());
        // These two values exist only in memory until a save succeeds, which lets the test tell
        // the old file from the new one.
        Settings.SaveName = QStringLiteral("new");
        Settings.Geometry = 4;

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        {
            // The inner block ends the limit right after the save, before the files are read back
            // and the second save runs.
            const FileSizeLimit limit(200); // the new text is well over 200 bytes
            SaveSettings();
        }
        QCOMPARE(readTestFile(file), old);
        // Hidden files are included so that a temporary file with a leading dot would be seen too.
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tessarine.reg")});

        // Settings still holds the new values after the failed save, so a plain second call is
        // enough.
        SaveSettings();
        Settings = TSettings{};
        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Settings.SaveName, QStringLiteral("new"));
        QCOMPARE(Settings.Geometry, 4);
        QVERIFY(readTestFile(file).endsWith("\"EmbedSource\"=\"1\"\n\n")); // written whole, to the last value
    }

    // No folder can be made for the per-user file: defaults apply, closing still works.
    void unwritableStore()
    {
        TestEnv env;
        // An ordinary file sits where the settings folder would have to go, so creating the folder
        // fails even for a user whom permissions do not stop.
        const QString blocker = env.userConfigDir() + QStringLiteral("/Holvenor");
        writeTestFile(blocker, "not a folder");

        // Each of the two calls has to give its own warning, the load for the folder and the save
        // for the file; neither may throw.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be created")));
        GUARD_SETTINGS(LoadSettings());
        QCOMPARE(Settings.Language, QStringLiteral("English"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
        SaveSettings();
        // The obstacle must not be deleted or overwritten to make room.
        QCOMPARE(readTestFile(blocker), QByteArray("not a folder"));
    }
};

// Creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
