/*
 * Asks for a grid and a width, then builds one contact sheet image on a worker thread. MakeClick
 * checks the input, copies what the job needs into it and starts it; the worker opens its own
 * graph and counts finished tiles in a shared atomic, which a timer copies to the progress bar.
 * The finishing callback either shows an error or keeps the sheet and accepts the dialog. SetVideo
 * has to come before Make, because path, options and area are taken as they stand at the click.
 */
#include "snapshot/ContactSheetDialog.h"

#include "cli/ContactSheet.h"
#include "platform/controls/DialogKeys.h"
#include "platform/video/playback/VideoGraph.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// What the worker hands back. A null sheet means there is no result; stopped then separates a
// cancelled run from a failed one.
struct Made {
    QImage sheet;
    QString error;
    bool stopped = false;
};

QSpinBox *spin(QWidget *parent, const char *name, int low, int high, int value)
{
    auto *box = new QSpinBox(parent);
    // QSpinBox starts with the range 0 to 99 and clamps what it is given, so the range has to be
    // set before a larger value such as the sheet's width.
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

QLabel *caption(QWidget *parent, const char *name, const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

} // namespace

TFormContactSheet::TFormContactSheet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormContactSheet"));
    setWindowTitle(QStringLiteral("Contact sheet"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The spin boxes are created before their captions, which take them as buddies; until then the
    // members are null.
    EditColumns = spin(this, "EditColumns", 1, ContactSheet::kMaxTiles, 4);
    EditRows = spin(this, "EditRows", 1, ContactSheet::kMaxTiles, 4);
    EditWidth = spin(this, "EditWidth", ContactSheet::kMinWidth, ContactSheet::kMaxWidth, ContactSheet::kDefaultWidth);
    EditWidth->setSingleStep(64);
    LabelColumns = caption(this, "LabelColumns", "Columns:", EditColumns);
    LabelRows = caption(this, "LabelRows", "Rows:", EditRows);
    LabelWidth = caption(this, "LabelWidth", "Width in pixels:", EditWidth);
    LabelNaming = new QLabel(QStringLiteral("The sheet is saved and named as a snapshot is (see Options)."), this);
    LabelNaming->setObjectName(QStringLiteral("LabelNaming"));
    LabelNaming->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setValue(0);
    LabelError = new QLabel(this);
    LabelError->setObjectName(QStringLiteral("LabelError"));
    LabelError->setStyleSheet(QStringLiteral("color: red"));
    BtnMake = new QPushButton(QStringLiteral("Make"), this);
    BtnMake->setObjectName(QStringLiteral("BtnMake"));
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnMake, &QPushButton::clicked, this, &TFormContactSheet::MakeClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormContactSheet::CancelClick);
    UseDialogKeys(this, BtnMake, BtnCancel);

    auto *grid = new QGridLayout(this);
    grid->addWidget(LabelColumns, 0, 0);
    grid->addWidget(EditColumns, 0, 1);
    grid->addWidget(LabelRows, 1, 0);
    grid->addWidget(EditRows, 1, 1);
    grid->addWidget(LabelWidth, 2, 0);
    grid->addWidget(EditWidth, 2, 1);
    grid->addWidget(LabelNaming, 3, 0, 1, 2);
    grid->addWidget(Progress, 4, 0, 1, 2);
    grid->addWidget(LabelError, 5, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnMake);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 6, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 120);
    LabelNaming->setMinimumWidth(320);
    // The dialog takes the layout's size hint, so the user cannot resize it, yet it can widen for
    // a long error text.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Widgets may be touched only on their own thread, so the worker just stores a number and this
    // timer reads it 20 times a second.
    poll_ = new QTimer(this);
    poll_->setInterval(50);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (done_)
            Progress->setValue(done_->load());
    });
    job_ = std::make_unique<BackgroundJob>(this);
    EditColumns->setFocus();
}

// Members are destroyed in reverse order of declaration, so job_ goes before done_ and sheet_, and
// the child widgets go after them all.
TFormContactSheet::~TFormContactSheet() = default;

QString TFormContactSheet::message(const char *text) const
{
    return TranslateMessage ? TranslateMessage(QString::fromUtf8(text)) : QString::fromUtf8(text);
}

void TFormContactSheet::SetVideo(const QString &path, const PictureOptions &options, const QRect &area)
{
    path_ = path;
    options_ = options;
    area_ = area;
}

// Cancel is left out of the disabled controls, as it is the way to stop a run. The timer runs only
// while a sheet is being made.
void TFormContactSheet::setMaking(bool on)
{
    making_ = on;
    for (QWidget *w : {static_cast<QWidget *>(EditColumns), static_cast<QWidget *>(EditRows),
                       static_cast<QWidget *>(EditWidth), static_cast<QWidget *>(BtnMake)})
        w->setEnabled(!on);
    if (on)
        poll_->start();
    else
        poll_->stop();
}

void TFormContactSheet::MakeClick()
{
    if (making_)
        return;
    const ContactSheet::Grid grid{EditColumns->value(), EditRows->value()};
    const int width = EditWidth->value();
    // Checked before anything changes, so a refused width leaves the bar and the controls as they
    // were.
    if (!ContactSheet::FitsColumns(grid.columns, width)) {
        LabelError->setText(message("So many columns do not fit in a sheet so narrow."));
        return;
    }
    LabelError->clear();
    // One step per tile: 4 columns and 4 rows give a range of 0 to 16.
    Progress->setRange(0, grid.columns * grid.rows);
    Progress->setValue(0);
    setMaking(true);
    // A new counter for every run: a stopped worker may still be finishing a tile, and it then
    // writes to its own old counter instead of moving the next run's bar.
    auto done = std::make_shared<std::atomic<int>>(0);
    done_ = done;
    job_->Start<Made>(
        [path = path_, options = options_, area = area_, grid, width, done](const BackgroundJob::StopFlag &stop) {
            Made made;
            VideoGraph graph;
            graph.FileInput(path);
            graph.EnableSampleGrabber(false);
            graph.RenderAudio(false);
            graph.DecodeAhead(false);
            graph.SetPictureOptions(options);
            graph.Connect();
            // The tiles are spread from 0 to the duration, so a video without a positive duration
            // is refused like one that does not open.
            if (!graph.GraphCreated() || graph.GetDuration() <= 0) {
                made.error = QStringLiteral("cannot be opened");
                return made;
            }
            const bool ok = ContactSheet::Make(graph, grid, 0, graph.GetDuration(), width, made.sheet, made.error, 0, area,
                                               [&](int taken, int) {
                                                   done->store(taken);
                                                   return !stop.load();
                                               });
            // A failure that brings no message is taken as a stop.
            made.stopped = !ok && made.error.isEmpty();
            // A partly filled sheet is thrown away, because the finishing callback knows success
            // only by a sheet that is not null.
            if (!ok)
                made.sheet = QImage();
            return made;
        },
        [this](Made made) {
            setMaking(false);
            if (made.sheet.isNull()) {
                if (!made.stopped)
                    LabelError->setText(message("The sheet could not be made."));
                return;
            }
            // The last poll can be up to 50 ms old, so the bar is filled here.
            Progress->setValue(Progress->maximum());
            sheet_ = made.sheet;
            accept();
        });
}

void TFormContactSheet::CancelClick()
{
    // Cancel has two roles: with nothing being made it closes the dialog, otherwise it ends the
    // run and leaves the dialog open for another try.
    if (!making_) {
        reject();
        return;
    }
    // The worker gives up at its next tile; its result is dropped.
    job_->Stop();
    setMaking(false);
    Progress->setValue(0);
}
