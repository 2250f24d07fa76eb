// Black bars in the window: the toolbar's toggle, the search for the bars of the open video and
// the area every frame of it is cut to.
#include "app/MainWindow.h"

#include "platform/controls/OpenDialog.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "platform/shell/BackgroundJob.h"
#include "snapshot/PictureSettings.h"

#include <QToolButton>

void TForm_Tessarine::buildCropBars()
{
    ButtonCropBars = new QToolButton(Panel1);
    ButtonCropBars->setObjectName(QStringLiteral("ButtonCropBars"));
    ButtonCropBars->setGeometry(926, 8, 90, 51);
    ButtonCropBars->setText(QStringLiteral("Black bars"));
    ButtonCropBars->setToolTip(QStringLiteral("Cut off black bars"));
    ButtonCropBars->setCheckable(true);
    ButtonCropBars->setAutoRaise(true);
    ButtonCropBars->setFocusPolicy(Qt::NoFocus);
    barSearch_ = std::make_unique<BackgroundJob>(this);
    connect(ButtonCropBars, &QToolButton::clicked, this, &TForm_Tessarine::ButtonCropBarsClick);
}

void TForm_Tessarine::ButtonCropBarsClick()
{
    Settings.CropBars = ButtonCropBars->isChecked() ? 1 : 0;
    SyncCropBars();
    if (!MediaPlayerMode && DShow->GraphCreated())
        RefreshFrame();
}

void TForm_Tessarine::SyncCropBars()
{
    ButtonCropBars->setChecked(Settings.CropBars == 1);
    const QString file = OpenImageEnDialog1->FileName;
    if (file != barsSearched_)
        barArea_ = {};
    // Once per video, and only while the setting asks for it.
    if (Settings.CropBars == 1 && VideoOpened && !MediaPlayerMode && file != barsSearched_) {
        barsSearched_ = file;
        // A graph of its own, so that playing and stepping in the view are never held up by
        // the sixteen seeks of the search.
        barSearch_->Start<BlackBars::Area>(
            [file, options = CurrentPictureOptions()](const BackgroundJob::StopFlag &stop) {
                VideoGraph graph;
                graph.FileInput(file);
                graph.EnableSampleGrabber(false);
                graph.RenderAudio(false);
                graph.DecodeAhead(false);
                graph.SetPictureOptions(options);
                graph.Connect();
                return graph.GraphCreated() ? BlackBars::Find(graph, &stop) : BlackBars::Area();
            },
            [this, file](BlackBars::Area area) { BarsFound(file, area); });
    }
}

void TForm_Tessarine::BarsFound(const QString &path, const BlackBars::Area &area)
{
    if (path != OpenImageEnDialog1->FileName)
        return;
    barArea_ = area;
    if (Settings.CropBars == 1 && !MediaPlayerMode && DShow->GraphCreated())
        RefreshFrame();
}

QRect TForm_Tessarine::BarArea(const QSize &frameSize) const
{
    return Settings.CropBars == 1 ? barArea_.in(frameSize) : QRect();
}
