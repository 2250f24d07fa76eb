// The registry stand-in on its own: its file syntax, its tolerance of damaged files and the
// file states that decide whether a save may replace what is on disk.
#include "platform/registry/RegistryStore.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Registry;

namespace {

// The section names inside SampleText and the texts in several tests repeat this path literally,
// and Keys() is compared with it in exact case, so a change here has to be made in those places
// too.
const QString K = QStringLiteral("HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options");
const QString Other = QStringLiteral("HKEY_CURRENT_USER\\Software\\Other");

// Every key with every value, in order, so two stores can be compared whole.
QStringList Dump(const Store &s)
{
    // A section line per key, then name=type:bytes, with the type in decimal and the data in hex,
    // so the sample's Qword gives Qword=11:0102030405060708. Printing the type separates values
    // whose bytes are equal, and hex shows terminators and embedded zeros that plain text would
    // hide.
    QStringList out;
    for (const QString &key : s.Keys()) {
        out += u'[' + key + u']';
        for (const QString &name : s.ValueNames(key)) {
            const Value v = *s.Get(key, name);
            out += name + u'=' + QString::number(v.type) + u':' + QString::fromLatin1(v.data.toHex());
        }
    }
    return out;
}

Store SampleStore()
{
    // The order of these calls is part of the expected result: keys and values are written in the
    // order they were first set, and SampleText lists them that way.
    Store s;
    s.Set(K, QString(), TextValue(QStringLiteral("default")));
    s.Set(K, QStringLiteral("Quote \"q\" \\ back"), TextValue(QStringLiteral("C:\\dir\\ \"x\"")));
    s.Set(K, QStringLiteral("Number"), DwordValue(10));
    s.Set(K, QStringLiteral("Expand"), TextValue(QStringLiteral("%HOME%"), RegExpandSz));
    // The size 8 is passed because the constructor would otherwise stop at the first zero byte.
    // The bytes are the UTF-16 units a, NUL, b, NUL; quoted text is not used for a string with a
    // NUL inside, so it is expected as hex(1).
    s.Set(K, QStringLiteral("Nul"), Value{RegSz, QByteArray("a\0\0\0b\0\0\0", 8)});
    // A line break inside quotes would end the line in this line-based syntax, so such text is
    // expected as hex(1) as well.
    s.Set(K, QStringLiteral("Lines"), TextValue(QStringLiteral("one\ntwo")));
    s.Set(K, QStringLiteral("Unicode"), TextValue(QStringLiteral("Grüße ✓ 😀")));
    // No bytes at all, not even the two-byte terminator that TextValue adds, as the closing 00,00
    // of Expand shows. It must be written as an empty hex(1) list, since a quoted empty text would
    // read back with different data.
    s.Set(K, QStringLiteral("Empty"), Value{RegSz, {}});
    s.Set(K, QStringLiteral("None"), Value{RegNone, {}});
    s.Set(K, QStringLiteral("Qword"), Value{RegQword, QByteArray::fromHex("0102030405060708")});
    // A type number without a named constant must survive unchanged; it is written in hex inside
    // the brackets, as hex(4d2).
    s.Set(K, QStringLiteral("Odd"), Value{0x4d2, QByteArray("\x7f")});
    // The dword: form stands for exactly four bytes, so a two-byte value of that type has to fall
    // back to hex(4) to keep its length.
    s.Set(K, QStringLiteral("ShortDword"), Value{RegDword, QByteArray::fromHex("0102")});
    QByteArray blob;
    // Forty bytes are enough to force a wrap: 22 go on the first line, which ends in a backslash,
    // and the other 18 on an indented second line.
    for (int i = 0; i < 40; ++i)
        blob.append(char(i));
    s.Set(K, QStringLiteral("Blob"), Value{RegBinary, blob});
    // The child is created before its parent, so its section comes first in the output. This shows
    // that sections follow creation order and are not sorted by path.
    s.CreateKey(Other + QStringLiteral("\\Empty"));
    s.Set(Other, QStringLiteral("x"), DwordValue(0xdeadbeef));
    return s;
}

// The text SampleStore() is written as.
const char SampleText[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\n"
    "@=\"default\"\n"
    "\"Quote \\\"q\\\" \\\\ back\"=\"C:\\\\dir\\\\ \\\"x\\\"\"\n"
    "\"Number\"=dword:0000000a\n"
    "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
    "\"Nul\"=hex(1):61,00,00,00,62,00,00,00\n"
    "\"Lines\"=hex(1):6f,00,6e,00,65,00,0a,00,74,00,77,00,6f,00,00,00\n"
    "\"Unicode\"=\"Grüße ✓ 😀\"\n"
    "\"Empty\"=hex(1):\n"
    "\"None\"=hex(0):\n"
    "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"
    "\"Odd\"=hex(4d2):7f\n"
    "\"ShortDword\"=hex(4):01,02\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other\\Empty]\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"x\"=dword:deadbeef\n"
    "\n";

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table of
// rows for the slot it is named after, which then runs once per row.
class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    void writesExportSyntaxAndReadsItBack()
    {
        // The fixed text pins the syntax itself; the round trip alone would also pass if writer
        // and reader shared the same mistake.
        const Store s = SampleStore();
        QCOMPARE(s.ToText(), QString::fromUtf8(SampleText));
        QCOMPARE(Dump(Store::Parse(s.ToText())), Dump(s));
    }

    // What the registry editor writes: UTF-16LE with a byte-order mark, CRLF, upper-case hex,
    // comments, and loose spacing a hand edit leaves.
    void readsEditorExportsAndHandEdits()
    {
        TestEnv env;
        // The looseness is deliberate: Raw has a single backslash before a letter, which stays a
        // backslash; Geometry has spaces around the equals sign; Bin has one-digit bytes, stray
        // spaces and a trailing comma.
        const QString text = QStringLiteral(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "; exported by hand\r\n"
            "[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\r\n"
            "\"Path\"=\"C:\\\\Users\\\\u\\\\\"\r\n"
            "\"Raw\"=\"C:\\temp\"\r\n"
            "\"Geometry\" = dword:FFFFFFFF\r\n"
            "\"Lang\"=hex(2):47,00,65,00,72,00,\\\r\n"
            "  6D,00,61,00,6E,00,00,00\r\n"
            "\"Bin\"=hex: 1, 2 ,ff ,\r\n"
            "[hkey_current_user\\software\\holvenor\\tessarine\\options]\r\n"
            "\"geometry\"=dword:7\r\n");
        // The mark is added by hand because utf16() returns only the text's own units, in the byte
        // order of the host. The size is doubled since QString counts 16-bit units, not bytes.
        QByteArray bytes("\xff\xfe");
        bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const QString file = env.path() + QStringLiteral("/utf16.reg");
        writeTestFile(file, bytes);

        const Store s = Store::Load(file);
        QCOMPARE(s.State(), Store::FileState::Read);
        QCOMPARE(s.Keys(), QStringList{K}); // the second section is the same key in other case
        QCOMPARE(TextOf(*s.Get(K, QStringLiteral("Path"))), QStringLiteral("C:\\Users\\u\\"));
        QCOMPARE(TextOf(*s.Get(K, QStringLiteral("raw"))), QStringLiteral("C:\\temp"));
        // Geometry is first FFFFFFFF, then 7 under a lower-case name in the second section. The
        // later line wins, and neither the setting nor the lookup depends on case.
        QCOMPARE(DwordOf(*s.Get(K, QStringLiteral("GEOMETRY"))), 7u);
        QCOMPARE(s.ValueNames(K).at(2), QStringLiteral("Geometry")); // first spelling kept
        QCOMPARE(s.Get(K, QStringLiteral("Lang"))->type, RegExpandSz);
        QCOMPARE(TextOf(*s.Get(K, QStringLiteral("Lang"))), QStringLiteral("German"));
        // Three bytes, not four: the trailing comma ends the list without adding an item. An empty
        // item between two commas is an error instead, see skipsMalformedLines_data().
        QCOMPARE(*s.Get(K, QStringLiteral("Bin")), (Value{RegBinary, QByteArray("\x01\x02\xff")}));
    }

    // Every line end an editor may leave, continued hex lists included, reads as the same store
    // with nothing skipped.
    void readsEveryLineEnd_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("cr lf") << QStringLiteral("\r\n");
        QTest::newRow("cr") << QStringLiteral("\r");
    }

    void readsEveryLineEnd()
    {
        QFETCH(QString, lineEnd);
        // Every line feed is replaced, including the one after the backslash in Blob, so the
        // continuation has to recognise each line end too.
        const Store s = Store::Parse(QString::fromUtf8(SampleText).replace(u'\n', lineEnd));
        QCOMPARE(Dump(s), Dump(SampleStore()));
        // Dump() sees only keys and values; the count also catches a stray line that was skipped
        // without changing the store.
        QCOMPARE(s.LinesNotUnderstood(), 0);
    }

    // A file with lines the store skips is copied beside before it is first replaced, under a
    // name nothing holds; the skipped lines are counted.
    void keepsWhatItDidNotUnderstand()
    {
        TestEnv env;
        const QString file = env.path() + QStringLiteral("/kept.reg");
        const QByteArray text = "Windows Registry Editor Version 5.00\n\n[" + K.toUtf8()
                                + "]\n\"A\"=\"1\"\nnonsense\n\"B\"=hex:zz\n[Nowhere]\n";
        writeTestFile(file, text);
        // The first free-standing name is taken by other content, which pushes the copy on to
        // .bad.2 and must itself stay as it is.
        writeTestFile(file + QStringLiteral(".bad"), "an older one");
        Store s = Store::Load(file);
        // The three are the nonsense line, the hex list with zz and the section with an unknown
        // root. The header line and blank lines do not count.
        QCOMPARE(s.LinesNotUnderstood(), 3);
        QCOMPARE(s.KeepBeside(), file + QStringLiteral(".bad.2"));
        QCOMPARE(s.KeepBeside(), file + QStringLiteral(".bad.2")); // the same bytes are kept once
        s.Set(K, QStringLiteral("C"), TextValue(QStringLiteral("3")));
        QString keptAs;
        // Save() makes the copy itself when one is needed and reports its name through the second
        // argument. Here it finds the copy made above and names that one again.
        QVERIFY(s.Save(nullptr, &keptAs));
        QCOMPARE(keptAs, file + QStringLiteral(".bad.2"));
        QCOMPARE(readTestFile(file + QStringLiteral(".bad.2")), text);
        QCOMPARE(readTestFile(file + QStringLiteral(".bad")), QByteArray("an older one"));
        // Cleared so that the name from the first save cannot be mistaken for a result of the
        // second.
        keptAs.clear();
        QVERIFY(s.Save(nullptr, &keptAs));
        QCOMPARE(keptAs, QString()); // the file replaced was written by the store itself
        QCOMPARE(Store::Load(file).LinesNotUnderstood(), 0);
        // The file, the older .bad and .bad.2: neither the repeated KeepBeside() calls nor the two
        // saves left a further copy.
        QCOMPARE(QDir(env.path()).entryList({QStringLiteral("kept.reg*")}, QDir::Files).size(), 3);
    }

    void keysExistThroughTheirChildren()
    {
        Store s = Store::Parse(QString::fromUtf8(SampleText));
        // Tessarine has no section of its own in the sample; it exists because Options lies below
        // it.
        QVERIFY(s.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Holvenor\\Tessarine")));
        QVERIFY(s.KeyExists(K.toLower()));
        // A parent has to match up to a backslash. Tess is a prefix of the path as text, but not a
        // key in it.
        QVERIFY(!s.KeyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Holvenor\\Tess")));
        QVERIFY(!s.KeyExists(K + QStringLiteral("\\Sub")));
        // A parent gets its own section only when asked for, and once.
        s.CreateKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine"));
        s.CreateKey(QStringLiteral("hkey_current_user\\software\\holvenor\\TESSARINE"));
        // The sample has three sections, and the two calls name one key in different case, so only
        // one is added. It is appended last, in the spelling of the first call.
        QCOMPARE(s.Keys().size(), 4);
        QVERIFY(s.ToText().endsWith(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine]\n\n")));
    }

    void skipsMalformedLines_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QStringList>("names"); // of K afterwards; "After" follows the bad line

        // A bad value line costs only itself, so both neighbours remain. A bad section line also
        // costs the values below it, which leaves only Before.
        const QStringList both{QStringLiteral("Before"), QStringLiteral("After")};
        const QStringList before{QStringLiteral("Before")};
        QTest::newRow("garbage") << QStringLiteral("this is no registry line") << both;
        QTest::newRow("no equals") << QStringLiteral("\"Name\" \"text\"") << both;
        QTest::newRow("unterminated name") << QStringLiteral("\"Name=\"text\"") << both;
        QTest::newRow("unterminated text") << QStringLiteral("\"Name\"=\"text") << both;
        // A backslash at the end of quoted text does not continue the line as it does in a hex
        // list; otherwise the After line would be swallowed.
        QTest::newRow("escape at end") << QStringLiteral("\"Name\"=\"text\\") << both;
        QTest::newRow("junk after text") << QStringLiteral("\"Name\"=\"a\"b") << both;
        QTest::newRow("bad hex byte") << QStringLiteral("\"Name\"=hex:01,zz,03") << both;
        QTest::newRow("three hex digits") << QStringLiteral("\"Name\"=hex:001") << both;
        QTest::newRow("empty hex item") << QStringLiteral("\"Name\"=hex:01,,02") << both;
        QTest::newRow("bad type") << QStringLiteral("\"Name\"=hex(zz):01") << both;
        // Nine hex digits do not fit in 32 bits. The dword row below uses the same number for the
        // same reason.
        QTest::newRow("type too long") << QStringLiteral("\"Name\"=hex(123456789):01") << both;
        QTest::newRow("unclosed type") << QStringLiteral("\"Name\"=hex(2:01") << both;
        QTest::newRow("dword too long") << QStringLiteral("\"Name\"=dword:123456789") << both;
        QTest::newRow("dword not hex") << QStringLiteral("\"Name\"=dword:12g4") << both;
        QTest::newRow("dword empty") << QStringLiteral("\"Name\"=dword:") << both;
        // The syntax that asks the registry editor to delete a value is skipped here, so Before
        // must keep its value.
        QTest::newRow("deletion") << QStringLiteral("\"Before\"=-") << both;
        QTest::newRow("controls") << QString::fromUtf8("\x01\x02\x7f\"\xc3\x28") << both;
        // The bad byte is in the middle of a list spread over three lines: the whole value is
        // dropped, and reading must still resume at After.
        QTest::newRow("bad continuation")
            << QStringLiteral("\"Name\"=hex:01,02,\\\n  03,zz,\\\n  04") << both;
        QTest::newRow("huge line") << QString(4 * 1024 * 1024, u'a') << both;
        QTest::newRow("huge text") << QStringLiteral("\"Name\"=\"") + QString(1024 * 1024, u'x') << both;
        // Without commas this is one item of 1048576 digits, where a byte may have two at most.
        QTest::newRow("huge bad hex") << QStringLiteral("\"Name\"=hex:") + QString(1024 * 1024, u'0') << both;
        // Values after a section that is no valid key must not land in the key before it.
        QTest::newRow("key deletion") << QStringLiteral("[-") + K + u']' << before;
        QTest::newRow("unknown root") << QStringLiteral("[Nowhere\\Options]") << before;
        QTest::newRow("unclosed section") << QStringLiteral("[") + K << before;
        QTest::newRow("empty section") << QStringLiteral("[]") << before;
        // The two backslashes in the file enclose a key name of no characters.
        QTest::newRow("empty key name") << QStringLiteral("[HKEY_CURRENT_USER\\\\x]") << before;
    }

    void skipsMalformedLines()
    {
        QFETCH(QString, bad);
        QFETCH(QStringList, names);
        const QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n[") + K
                             + QStringLiteral("]\n\"Before\"=\"1\"\n") + bad
                             + QStringLiteral("\n\"After\"=\"2\"\n");
        const Store s = Store::Parse(text);
        // K alone must remain: a rejected section neither creates a key nor, in the deletion row,
        // removes the one it names.
        QCOMPARE(s.Keys(), QStringList{K});
        QCOMPARE(s.ValueNames(K), names);
        QCOMPARE(TextOf(*s.Get(K, QStringLiteral("Before"))), QStringLiteral("1"));
    }

    void readsLargeValues()
    {
        QByteArray blob(300000, '\0');
        // The cast keeps the low byte, and as 7 is odd the pattern runs through all 256 values
        // before it repeats. A byte lost or moved at one of the many line wraps therefore shows
        // up.
        for (qsizetype i = 0; i < blob.size(); ++i)
            blob[i] = char(i * 7);
        Store s;
        s.Set(K, QStringLiteral("Blob"), Value{RegBinary, blob});
        s.Set(K, QStringLiteral("Long"), TextValue(QString(200000, u'q')));
        QCOMPARE(Dump(Store::Parse(s.ToText())), Dump(s));
    }

    // Found by fuzz_settings: a text starting with U+FEFF was written without it.
    void textStartingWithAByteOrderMarkKeepsIt()
    {
        Store s;
        s.Set(K, QStringLiteral("SaveName"), TextValue(QStringLiteral("\uFEFFsnap")));
        QVERIFY(s.ToText().contains(QStringLiteral("\"SaveName\"=\"\uFEFFsnap\"")));
        QCOMPARE(Dump(Store::Parse(s.ToText())), Dump(s));
    }

    // Whatever a damaged file yields, the text written for it must read back as the same store.
    void damagedTextRoundTripsStably()
    {
        const QString base = QString::fromUtf8(SampleText);
        const QString alphabet = QStringLiteral("[]\"\\=:,@-()hexdword0123456789abcdefgz \n\r\t;\x01ü");
        // The fixed seed makes every run produce the same damaged texts, so a failing round can be
        // repeated.
        QRandomGenerator rng(20240521);
        for (int round = 0; round < 400; ++round) {
            QString text = base;
            // One to eight edits, each removing at most four characters, take away no more than
            // 32. The text therefore never becomes empty, and the random position below is always
            // valid.
            const int edits = 1 + rng.bounded(8);
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = rng.bounded(int(text.size()));
                const QChar c = alphabet[rng.bounded(int(alphabet.size()))];
                // Replace, insert or remove one to four characters; remove() stops at the end of
                // the text. Edits work on UTF-16 units, so they can also leave half of the emoji's
                // surrogate pair.
                switch (rng.bounded(3)) {
                case 0: text[at] = c; break;
                case 1: text.insert(at, c); break;
                default: text.remove(at, 1 + rng.bounded(4)); break;
                }
            }
            // The damaged text itself is no yardstick, because lines that are not understood are
            // dropped. The first written text is the reference, and parsing and writing it again
            // must change nothing.
            const QString once = Store::Parse(text).ToText();
            const QString twice = Store::Parse(once).ToText();
            if (once != twice)
                QFAIL(qPrintable(QStringLiteral("unstable after round %1 for:\n%2").arg(round).arg(text)));
        }
    }

    void fileStates()
    {
        TestEnv env;
        const QString folder = env.path() + QStringLiteral("/states");

        const Store missing = Store::Load(folder + QStringLiteral("/deeper/missing.reg"));
        QCOMPARE(missing.State(), Store::FileState::Missing);
        QVERIFY(missing.Keys().isEmpty());
        // The copy takes the file name along, so Save() writes to the missing path and has to
        // create both folders above it.
        Store created = missing;
        created.CreateKey(K);
        QVERIFY(created.Save());
        QCOMPARE(Dump(Store::Load(created.FileName())), Dump(created));

        writeTestFile(folder + QStringLiteral("/empty.reg"), QByteArray());
        // A file of no bytes counts as read, unlike a missing one, although both give a store
        // without keys.
        const Store empty = Store::Load(folder + QStringLiteral("/empty.reg"));
        QCOMPARE(empty.State(), Store::FileState::Read);
        QVERIFY(empty.Keys().isEmpty());

        // A UTF-8 byte-order mark directly before a section, with no header line: the mark must
        // not become part of the section line, and the header is not required.
        writeTestFile(folder + QStringLiteral("/bom.reg"),
                   "\xef\xbb\xbf[" + K.toUtf8() + "]\n\"A\"=\"\xc3\xa9\"\n");
        QCOMPARE(TextOf(*Store::Load(folder + QStringLiteral("/bom.reg")).Get(K, QStringLiteral("A"))),
                 QStringLiteral("é"));

        // Present but not readable as a file: nothing read, and never replaced.
        const QString asFolder = folder + QStringLiteral("/folder.reg");
        QVERIFY(QDir().mkpath(asFolder));
        const QString huge = folder + QStringLiteral("/huge.reg");
        {
            // The inner scope closes the file, so its full size is in place before the store loads
            // it.
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(65 * 1024 * 1024)); // sparse: costs no disk
        }
        // A folder, a file refused for its size and a device that is no regular file: three
        // different reasons for the same state.
        for (const QString &path : {asFolder, huge, QStringLiteral("/dev/null")}) {
            Store s = Store::Load(path);
            QCOMPARE(s.State(), Store::FileState::Unreadable);
            QVERIFY(s.Keys().isEmpty());
            // Gives the store content to write, so that the failed save below is a refusal and not
            // a lack of changes.
            s.CreateKey(K);
            QString error;
            QVERIFY(!s.Save(&error));
            QVERIFY2(error.contains(path), qPrintable(error));
        }
        // The refused saves must leave the folder a folder and the large file at its full length.
        QVERIFY(QFileInfo(asFolder).isDir());
        QCOMPARE(QFileInfo(huge).size(), 65 * 1024 * 1024);

        // A folder that cannot be made (a file is in the way) fails cleanly.
        Store blocked = Store::Load(folder + QStringLiteral("/empty.reg/x.reg"));
        blocked.CreateKey(K);
        QString error;
        QVERIFY(!blocked.Save(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readTestFile(folder + QStringLiteral("/empty.reg")), QByteArray());
    }

    void storeFilesFollowXdg()
    {
        TestEnv env;
        QCOMPARE(UserStoreFile(), env.userSettingsFile());
        QCOMPARE(MachineStoreFile(), env.machineSettingsFile());
        // The relative entry and the empty one are passed over, the first absolute folder wins,
        // and its trailing slash is not doubled in the result.
        qputenv("XDG_CONFIG_DIRS", "relative/dir::/first/xdg/:/second");
        QCOMPARE(MachineStoreFile(), QStringLiteral("/first/xdg/Holvenor/Tessarine.reg"));
        // Set but empty counts as not set, which gives the default folder /etc/xdg.
        qputenv("XDG_CONFIG_DIRS", "");
        QCOMPARE(MachineStoreFile(), QStringLiteral("/etc/xdg/Holvenor/Tessarine.reg"));
        // A relative folder is ignored rather than resolved against the working directory, so the
        // result is the same as with the variable unset.
        qputenv("XDG_CONFIG_HOME", "not/absolute");
        QCOMPARE(UserStoreFile(), env.home() + QStringLiteral("/.config/Holvenor/Tessarine.reg"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(UserStoreFile(), env.home() + QStringLiteral("/.config/Holvenor/Tessarine.reg"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
