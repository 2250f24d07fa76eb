#pragma once
#include <QObject>
#include <QStringList>

class QWidget;

// Takes files and folders dragged from the desktop and dropped anywhere on a window, controls
// included, and reports their local paths in the order the drag source gave them. Drags that
// carry no local file are left to the controls (a text dropped into a field).
class DropTarget : public QObject {
    Q_OBJECT
public:
    explicit DropTarget(QWidget *target);

signals:
    // Emitted through the event queue once the drop has been acknowledged, so the drag source
    // never waits for what the program does with the names.
    void DragDrop(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *target_;
};
