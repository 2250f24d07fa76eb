// The application object: an error thrown inside a command is shown in a box titled "Tessarine"
// and the program carries on with a live window.
#include "ModalHelper.h"
#include "TestEnv.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"

#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <stdexcept>

// Throws from inside Qt's event dispatch, through a button's click handler or a timer's, and
// checks what reaches the user. Each data row builds its own main window, sets up the callback for
// the modal box before causing the error, and compares the box's title and text with the row. The
// same window then has to take a play command, which shows that work goes on. main is written by
// hand since the run needs a TApplication, not the plain application object QTEST_MAIN would
// create.
class TestApplication : public QObject {
    Q_OBJECT
    TestEnv env_;

private slots:
    void errorInACommandShowsABoxAndCarriesOn_data()
    {
        QTest::addColumn<bool>("fromClick"); // a button's handler, else a timer's
        QTest::addColumn<bool>("standard");  // a std::exception, else anything else thrown
        QTest::addColumn<QString>("text");
        QTest::newRow("button handler") << true << true << "The disk is full.";
        QTest::newRow("timer handler") << false << true << "Cannot write the file.";
        QTest::newRow("not an exception object") << true << false << "";
    }

    void errorInACommandShowsABoxAndCarriesOn()
    {
        QFETCH(bool, fromClick);
        QFETCH(bool, standard);
        QFETCH(QString, text);
        TForm_Tessarine window;
        Settings.FirstStart = false;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto fail = [standard, text] {
            if (standard)
                throw std::runtime_error(text.toStdString());
            // An int carries no message, so the row that gets here expects a box with an empty
            // text.
            throw 42;
        };
        QString title, shown;
        int boxes = 0;
        onNextModal([&](QWidget *modal) {
            ++boxes;
            title = modal->windowTitle();
            shown = messageBoxText(modal);
            modal->close();
        });
        if (fromClick) {
            auto *button = new QToolButton(window.Panel1);
            button->setGeometry(940, 8, 60, 40);
            button->show();
            connect(button, &QToolButton::clicked, &window, fail);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTimer::singleShot(0, &window, fail);
        }
        // A click runs the handler inside mouseClick, but the timer fires only once events are
        // processed, so the count is polled.
        QTRY_COMPARE(boxes, 1);
        QCOMPARE(title, QString("Tessarine"));
        QCOMPARE(shown, text);

        // The window lives on and its commands still work.
        QVERIFY(window.isVisible());
        QVERIFY(!window.Playing());
        window.ButtonPlayPause->click();
        QVERIFY(window.Playing());
    }
};

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestApplication test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
