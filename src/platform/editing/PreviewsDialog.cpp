/*
 * Runs the previews window: one tab per effect, a reduced copy of the picture for quick previews,
 * and a result pane that follows the page shown. A control's change arrives as the page's
 * Changed() and leads to RefreshResult(), which runs the page's Apply on the reduced copy;
 * Result() runs the same Apply on the whole picture. scale_ links the two sizes and converts the
 * source mark in both directions. On a tab change the page being left is restored before the new
 * one is previewed.
 */
#include "platform/editing/PreviewsDialog.h"

#include "platform/controls/DialogKeys.h"
#include "platform/editing/PreviewControls.h"
#include "platform/editing/PreviewPage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Previews work on a copy no larger than this, so they follow a slider on any picture; the
// panes rarely show it larger.
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;
// The window's size unless its tabs need more width (or the screen has less room).
constexpr int kWidth = 980;
constexpr int kHeight = 700;
// Room beside the last tab, so its frame is not cut by the tab row's end.
constexpr int kTabRowSlack = 8;

QWidget *captioned(QWidget *parent, QLabel *caption, PreviewPane *pane)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(caption);
    column->addWidget(pane, 1);
    return box;
}

} // namespace

TFormPreviews::TFormPreviews(const QImage &picture, const QList<PreviewEffect> &pages, bool sizeable,
                               QWidget *parent)
    : QDialog(parent), effects_(pages)
{
    setObjectName("FormPreviews");
    setWindowTitle("Previews");
    picture_ = picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    reduced_ = picture_;
    if (picture_.width() > kPreviewWidth || picture_.height() > kPreviewHeight)
        reduced_ = picture_.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A picture of 2000 x 1000 is reduced to 640 x 320, which gives 0.32. One that already fits,
    // or a null one, leaves 1.0, so dividing by scale_ stays defined.
    if (!picture_.isNull())
        scale_ = double(reduced_.width()) / picture_.width();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setUsesScrollButtons(true);
    for (PreviewEffect effect : pages) {
        // Depends on the order of PreviewEffect: the values up to peOtherColor go to
        // CreateColorPage(), so a new value's place in the enum decides which function builds its
        // page.
        PreviewPage *page = effect <= peOtherColor ? CreateColorPage(effect, PageControl1)
                                                   : CreateEffectPage(effect, PageControl1);
        if (!page)
            continue;
        // Comes before KeepStartValues(), because a page may set its controls from the picture;
        // the other way round, a restore would bring back values from before the picture was
        // known.
        if (page->SetPicture)
            page->SetPicture(picture_);
        page->KeepStartValues();
        page->setProperty("effect", int(effect));
        page->installEventFilter(this);
        PageControl1->addTab(page, page->windowTitle());
        connect(page, &PreviewPage::Changed, this, [this, page] {
            if (page != CurrentPage())
                return;
            showSourceMark();
            RefreshResult();
        });
    }

    LabelSource = new QLabel("Source:", this);
    LabelSource->setObjectName("LabelSource");
    ImageSource = new PreviewPane(this);
    ImageSource->setObjectName("ImageSource");
    ImageSource->SetPicture(reduced_);
    LabelResult = new QLabel("Result:", this);
    LabelResult->setObjectName("LabelResult");
    ImageResult = new PreviewPane(this);
    ImageResult->setObjectName("ImageResult");

    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonCancel->setObjectName("ButtonCancel");
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *previews = new QHBoxLayout;
    previews->addWidget(captioned(this, LabelSource, ImageSource), 1);
    previews->addWidget(captioned(this, LabelResult, ImageResult), 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(PageControl1);
    column->addLayout(previews, 1);
    column->addLayout(buttons);

    // OK applies the page shown and nothing else: a page the user leaves takes its start values
    // again, so no page keeps showing a setting that would not be applied.
    shown_ = CurrentPage();
    // Connected after the tabs are added, since the first addTab() already changes the current
    // tab, at a time when the panes used here do not exist. When the signal arrives CurrentPage()
    // is the new page, so shown_ has to remember the one being left.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (shown_ && shown_ != CurrentPage())
            shown_->RestoreStartValues();
        shown_ = CurrentPage();
        showSourceMark();
        RefreshResult();
    });
    connect(ImageSource, &PreviewPane::MarkDragged, this, [this](const QRectF &r) {
        PreviewPage *page = CurrentPage();
        if (!page || !page->SetSourceMark)
            return;
        const auto full = [this](double v) { return int(std::lround(v / scale_)); };
        // Converts preview pixels back to picture pixels. QRect's second corner is the last pixel
        // inside, hence the - 1: at scale 0.4 a mark from 40 to 120 becomes 100 to 299, 200 pixels
        // wide. The intersection cuts off whatever lies outside the picture.
        page->SetSourceMark(QRect(QPoint(full(r.left()), full(r.top())), QPoint(full(r.right()) - 1, full(r.bottom()) - 1))
                                .intersected(picture_.rect()));
    });

    UseDialogKeys(this, ButtonOK, ButtonCancel);
    // The width is settled when the window is first shown, once its texts are translated.
    const QSize size = QSize(kWidth, kHeight).boundedTo(screenRoom());
    if (sizeable) {
        setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        setSizeGripEnabled(true);
        resize(size);
    } else {
        setFixedSize(size);
    }
    showSourceMark();
    RefreshResult();
}

PreviewPage *TFormPreviews::CurrentPage() const
{
    return qobject_cast<PreviewPage *>(PageControl1->currentWidget());
}

PreviewPage *TFormPreviews::Page(PreviewEffect effect) const
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *page = PageControl1->widget(i);
        // The constructor sets this property on each page it adds. An effect whose page was not
        // created has no tab, and the search ends in nullptr.
        if (page->property("effect").toInt() == int(effect))
            return qobject_cast<PreviewPage *>(page);
    }
    return nullptr;
}

QImage TFormPreviews::Result() const
{
    const PreviewPage *page = CurrentPage();
    if (!page || !page->Apply || picture_.isNull())
        return picture_;
    return page->Apply(picture_, 1.0);
}

void TFormPreviews::RefreshResult()
{
    const PreviewPage *page = CurrentPage();
    if (!page || !page->Apply || reduced_.isNull()) {
        ImageResult->SetPicture(reduced_);
        return;
    }
    // The scale lets a page shrink its pixel numbers to match the copy: 10 pixels of the picture
    // are 4 here at 0.4.
    ImageResult->SetPicture(page->Apply(reduced_, scale_));
}

void TFormPreviews::showSourceMark()
{
    const PreviewPage *page = CurrentPage();
    const bool marks = page && page->SourceMark;
    ImageSource->SetMarkEditable(marks);
    if (!marks) {
        ImageSource->SetMark({});
        return;
    }
    const QRect r = page->SourceMark();
    ImageSource->SetMark(QRectF(r.left() * scale_, r.top() * scale_, r.width() * scale_, r.height() * scale_));
}

QSize TFormPreviews::screenRoom() const
{
    const QWidget *owner = parentWidget();
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // Keeps 40 x 60 pixels of the screen's available area free; without a screen the default size
    // is the limit.
    return screen ? screen->availableGeometry().size() - QSize(40, 60) : QSize(kWidth, kHeight);
}

void TFormPreviews::fitTabs()
{
    // Wide enough for the whole tab row in the language and font it is shown in, so no tab hides
    // behind scroll arrows; never wider than the screen.
    if (QLayout *column = layout())
        column->activate();
    // The part of the window's width that the tab widget does not get, plus the slack. A 980 wide
    // window with a 960 wide tab widget gives 28, so a tab row of 1100 asks for 1128. The layout
    // must be activated first, or these widths would be out of date.
    const int around = width() - PageControl1->width() + kTabRowSlack;
    const int wanted = std::min(PageControl1->tabBar()->sizeHint().width() + around, screenRoom().width());
    if (wanted <= width())
        return;
    // The size grip marks a sizeable window. The other kind has equal minimum and maximum sizes,
    // which would hold back a plain resize(), so its fixed width is set anew.
    if (isSizeGripEnabled())
        resize(wanted, height());
    else
        setFixedWidth(wanted);
}

void TFormPreviews::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, as when a minimized window returns.
    // fitted_ keeps a later show from widening a window the user has made narrower.
    if (!event->spontaneous() && !fitted_) {
        fitted_ = true;
        fitTabs();
    }
    QDialog::showEvent(event);
}

bool TFormPreviews::eventFilter(QObject *watched, QEvent *event)
{
    // A page's caption lives in its title; the tab shows it.
    if (event->type() == QEvent::WindowTitleChange) {
        if (auto *page = qobject_cast<QWidget *>(watched)) {
            const int index = PageControl1->indexOf(page);
            if (index >= 0)
                PageControl1->setTabText(index, page->windowTitle());
        }
    }
    return QDialog::eventFilter(watched, event);
}
