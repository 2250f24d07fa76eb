// Black bars in the window: the toolbar's toggle, the search for the bars of the open video and
// the area every frame of it is cut to.
#include "app/MainWindow.h"

#include "platform/controls/OpenDialog.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"
#include "snapshot/BarSearch.h"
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
    BarSearch1 = new BarSearch(this);
    connect(ButtonCropBars, &QToolButton::clicked, this, &TForm_Tessarine::ButtonCropBarsClick);
    connect(BarSearch1, &BarSearch::Found, this, &TForm_Tessarine::BarsFound);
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
        BarSearch1->Start(file, CurrentPictureOptions());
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
