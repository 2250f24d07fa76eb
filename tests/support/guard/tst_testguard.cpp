// The guard every test program carries: run on a small program of its own whose tests leave a
// message box open and let a SettingsError escape. They must fail fast, one by one, and the tests
// after them must still run.
#include "TestEnv.h"
#include "TestGuard.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QApplication>
#include <QtTest>

// The faulty tests, run in a child process (this same program with "--faulty").
class FaultyTests : public QObject {
    Q_OBJECT
private slots:
    void boxLeftOpen() { QMessageBox::critical(nullptr, "Tessarine", "Nobody closes this box."); }
    void settingsErrorEscapes() { GUARD_SETTINGS(throw SettingsError("The setting \"Path\" cannot be read.")); }
    void runsAfterwards() { QVERIFY(true); }
};

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void faultsFailTheirTestAndTheRestRuns()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {"--faulty"});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        QVERIFY2(clock.elapsed() < kModalLeftOpenMs + 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitCode(), 2); // two failed tests
        QVERIFY2(out.contains(QRegularExpression("FAIL!  : FaultyTests::boxLeftOpen\\(\\) A modal window was left open"
                                                 "[^\\n]*Nobody closes this box.")),
                 qPrintable(out));
        QVERIFY2(out.contains("FAIL!  : FaultyTests::settingsErrorEscapes() The setting \"Path\" cannot be read."),
                 qPrintable(out));
        QVERIFY2(out.contains("PASS   : FaultyTests::runsAfterwards()"), qPrintable(out));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().contains("--faulty")) {
        FaultyTests faulty;
        return QTest::qExec(&faulty, {app.arguments().first()});
    }
    TestGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testguard.moc"
