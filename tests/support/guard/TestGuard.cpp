// Linked into every test program (see tests/CMakeLists.txt). A fault that raises a message box or
// leaves a dialog open would otherwise wait for a click nobody makes until the suite's timeout,
// losing the program's later results. The guard closes a modal window that stays open too long and
// fails the running test with what the window said.
#include "TestGuard.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

QString describe(QWidget *modal)
{
    QString text = QStringLiteral("\"") + modal->windowTitle() + QStringLiteral("\"");
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        text += QStringLiteral(": ") + box->text();
    return text;
}

void closeModal(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

void installModalGuard()
{
    // Programs without widgets run on a plain QCoreApplication: no modal window can open there,
    // and qApp (a QApplication cast) would name an object of another type.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    auto *timer = new QTimer(app);
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto openFor = std::make_shared<QElapsedTimer>();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, app, [seen, openFor] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal != seen->data()) {
            *seen = modal;
            openFor->start();
            return;
        }
        if (!modal || openFor->elapsed() < kModalLeftOpenMs)
            return;
        const QByteArray message = ("A modal window was left open and has been closed: " + describe(modal)).toUtf8();
        *seen = nullptr;
        closeModal(modal);
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installModalGuard)
