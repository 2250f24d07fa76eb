#pragma once
#include "platform/shell/BackgroundJob.h"
#include "platform/video/picture/PictureOptions.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

// "Contact sheet": columns, rows and width of a sheet of the open video, made on a worker
// thread with a video graph of its own (the view plays on meanwhile) while a progress bar
// follows it; Cancel stops it, and closes the dialog when nothing is being made. The sheet is
// written by the caller, as a snapshot is named. The caller sets the video, runs exec() and takes
// Sheet() on Accepted.
class TFormContactSheet : public QDialog {
    Q_OBJECT
public:
    explicit TFormContactSheet(QWidget *parent = nullptr);
    ~TFormContactSheet() override;

    // The video, prepared as options say, each frame cut to area (empty: the whole frame).
    void SetVideo(const QString &path, const PictureOptions &options, const QRect &area);
    // Puts the dialog's own messages into the user's language; none: English.
    std::function<QString(const QString &)> TranslateMessage;
    // The sheet made, without its header; null before.
    QImage Sheet() const { return sheet_; }

    QLabel *LabelColumns = nullptr;
    QSpinBox *EditColumns = nullptr;
    QLabel *LabelRows = nullptr;
    QSpinBox *EditRows = nullptr;
    QLabel *LabelWidth = nullptr;
    QSpinBox *EditWidth = nullptr;
    QLabel *LabelNaming = nullptr; // how the sheet will be named: as snapshots are
    QProgressBar *Progress = nullptr;
    QLabel *LabelError = nullptr;
    QPushButton *BtnMake = nullptr;
    QPushButton *BtnCancel = nullptr;

    // Starts making the sheet (Make); a no-op while one is being made.
    void MakeClick();
    void CancelClick();
    bool Making() const { return making_; }

private:
    void setMaking(bool on);
    QString message(const char *text) const;

    QString path_;
    PictureOptions options_;
    QRect area_;
    QImage sheet_;
    bool making_ = false;
    std::shared_ptr<std::atomic<int>> done_; // tiles taken, written by the worker
    QTimer *poll_ = nullptr;
    std::unique_ptr<BackgroundJob> job_;
};
