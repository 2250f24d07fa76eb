// Where the program's own files are read from: beside the executable, or share/tessarine of
// the prefix an installed executable lives in.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/files/ProgramFolder.h"

class TestProgramFolder : public QObject {
    Q_OBJECT
private slots:
    void installedOrBeside_data();
    void installedOrBeside();
};

void TestProgramFolder::installedOrBeside_data()
{
    QTest::addColumn<QString>("executable"); // folders below the temporary one
    QTest::addColumn<QString>("made");       // a folder made beside it, or a file when it ends in '!'
    QTest::addColumn<QString>("expected");

    QTest::newRow("build tree") << "build/bin" << "build/bin" << "build/bin";
    QTest::newRow("installed in /usr") << "usr/bin" << "usr/share/tessarine" << "usr/share/tessarine";
    QTest::newRow("installed, files missing") << "usr/bin" << "usr/share/other" << "usr/bin";
    QTest::newRow("share/tessarine is a file") << "usr/bin" << "usr/share/tessarine!" << "usr/bin";
    QTest::newRow("own folder, not bin") << "opt/tessarine" << "opt/share/tessarine" << "opt/tessarine";
}

void TestProgramFolder::installedOrBeside()
{
    QFETCH(QString, executable);
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(executable));
    if (made.endsWith('!')) {
        made.chop(1);
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(made).path()));
        QFile file(root.filePath(made));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(root.path()).mkpath(made));
    }
    QCOMPARE(ProgramFilesFolderFor(root.filePath(executable)), root.filePath(expected));
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
