// Start-up, layout, menus and the window's life cycle.
#include "app/MainWindow.h"

#include "Version.h"
#include "app/Application.h"
#include "platform/shell/BackgroundJob.h"
#include "app/Glyphs.h"
#include "lang/LangChanger.h"
#include "lang/QtDialogsLanguage.h"
#include "platform/controls/Bevel.h"
#include "platform/controls/DropTarget.h"
#include "platform/controls/OpenDialog.h"
#include "platform/controls/PaintBox.h"
#include "platform/controls/ScreenFit.h"
#include "platform/controls/SpinEdit.h"
#include "platform/controls/StatusPanel.h"
#include "platform/files/FileNames.h"
#include "platform/editing/ImageView.h"
#include "platform/skin/SkinData.h"
#include "platform/video/fallback/FallbackPlayer.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

// Builds the main window in code: controls at fixed pixel positions, menus, signal connections,
// then the first translation. The constructor's order matters, since each step uses pointers or
// settings that an earlier one filled. Afterwards Qt's event overrides pass control to the Form...
// handlers, which open a command-line file, redraw the timeline, and release the video graph and
// save settings at close. An event filter on the whole application lays out the client area and
// previews keys. Whether a video is playing is kept as a property on the play button, written by
// SetPlayingState and read by Playing.
TForm_Tessarine *Form_Tessarine = nullptr;
QString VersionText;
qint32 FlashCount = 0;

namespace {

constexpr int kClientWidth = 1022;
constexpr int kClientHeight = 572;
constexpr int kPanelHeight = 65;
constexpr int kToolbarMargin = 6; // left of the first button, and right of the last
constexpr int kLabelTimeTop = 64;
constexpr int kBevelHeight = 9;
constexpr int kPaintBoxHeight = 72;
constexpr int kStatusHeight = 22;

// Captions and mask lists alternate, separated by "|". The drop handler takes its masks from this
// same filter, so a new extension here also changes which dropped files are accepted.
const char *const kOpenFilter =
    "Compressed video (AVI;MPG;MPEG;VOB;WMV)|*.avi;*.mpg;*.vob;*.mpeg;*.wmv|MPEG files (*.mpg)|*.mpg;*.mpeg|"
    "DVD files (*.vob)|*.vob|AVI files (*.avi)|*.avi|WMV files (*.wmv)|*.wmv|All files (*.*)|*.*";

// Sized in pixels, not points, so the text keeps its proportion to the fixed pixel geometry of the
// controls.
QFont arial(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// withGlyph only reserves the style with text under an icon. The icon itself is set later: in
// buildControls, in SetPlayingState for the play button, and in FormShow for the two open buttons.
QToolButton *speedButton(QWidget *parent, const char *name, QRect geometry, const QString &caption,
                         const QString &hint, bool withGlyph)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus
    b->setToolButtonStyle(withGlyph ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
    b->setIconSize(QSize(24, 24));
    return b;
}

} // namespace

TForm_Tessarine::TForm_Tessarine(QWidget *parent) : QMainWindow(parent)
{
    Form_Tessarine = this;
    buildControls();
    buildMenus();
    connectHandlers();
    buildFrameKeys();
    buildTimelinePreview();
    buildCropBars();
    buildSubtitles();
    buildFrameInfo();
    buildDesktopKeys();
    buildContactSheet();
    placeOnScreen();

    VersionText = QStringLiteral(TESSARINE_FILE_VERSION);
    SetApplicationTitle(QStringLiteral("Tessarine ") + VersionText);
    VideoOpened = false;
    DurationSec = 1;
    LoadSettings();
    BuildLanguageMenu();
    setWindowTitle(ApplicationTitle());

    FormCreate();
}

// The application object outlives the window, so the filter is taken off before the members it
// uses are destroyed. The global pointer is cleared only while it still names this window, so
// another window's registration is kept.
TForm_Tessarine::~TForm_Tessarine()
{
    qApp->removeEventFilter(this);
    if (Form_Tessarine == this)
        Form_Tessarine = nullptr;
}

void TForm_Tessarine::buildControls()
{
    setObjectName(QStringLiteral("Form_Tessarine"));
    setWindowTitle(QStringLiteral("Tessarine"));
    setWindowIcon(Glyphs::ApplicationIcon());
    setFont(arial(14));

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client_);

    Panel1 = new QWidget(client_);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    ImageListBtns = Glyphs::ButtonImages();
    ButtonOpen = speedButton(Panel1, "ButtonOpen", {6, 8, 102, 51}, "Open File", "Open", true);
    ButtonLeft2 = speedButton(Panel1, "ButtonLeft2", {116, 8, 30, 22}, "<<", "Left 2", false);
    ButtonLeft1 = speedButton(Panel1, "ButtonLeft1", {116, 32, 30, 22}, "<", "Left 1", false);
    ButtonPlayPause = speedButton(Panel1, "ButtonPlayPause", {148, 7, 80, 52}, "Play", "Play", true);
    ButtonRight2 = speedButton(Panel1, "ButtonRight2", {230, 8, 30, 22}, ">>", "Right 2", false);
    ButtonRight1 = speedButton(Panel1, "ButtonRight1", {230, 32, 30, 22}, ">", "Right 1", false);
    ButtonSnapshot = speedButton(Panel1, "ButtonSnapshot", {272, 8, 106, 50}, "SnapShot", "SnapShot", true);
    ButtonSnapshot->setFont(arial(14, true));
    ButtonSnapshot->setIcon(Glyphs::Snapshot());
    ButtonOptions = speedButton(Panel1, "ButtonOptions", {391, 8, 84, 51}, "Options", "Options", true);
    ButtonOptions->setIcon(Glyphs::Options());

    GroupBox1 = new QGroupBox(QStringLiteral("Zoom, %"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(486, 6, 196, 53);
    TrackBarZoom = new SpinEdit(GroupBox1);
    TrackBarZoom->setObjectName(QStringLiteral("TrackBarZoom"));
    TrackBarZoom->setGeometry(8, 20, 65, 24);
    TrackBarZoom->setValue(100);
    TrackBarZoom->setFocusPolicy(Qt::ClickFocus);
    ButtonFit = speedButton(GroupBox1, "ButtonFit", {80, 20, 105, 22}, "Fit", "Fit", false);

    GroupBox2 = new QGroupBox(QStringLiteral("Speed, %"), Panel1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(688, 8, 105, 51);
    TrackBarSpeed = new SpinEdit(GroupBox2);
    TrackBarSpeed->setObjectName(QStringLiteral("TrackBarSpeed"));
    TrackBarSpeed->setGeometry(8, 20, 89, 24);
    TrackBarSpeed->setSingleStep(10);
    TrackBarSpeed->setValue(100);
    TrackBarSpeed->setFocusPolicy(Qt::ClickFocus);

    ButtonOpenDVD = speedButton(Panel1, "ButtonOpenDVD", {824, 8, 96, 51}, "Open DVD", "Open", true);

    Bevel1 = new BottomBevel(client_);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));

    PaintBox1 = new PaintBox(client_);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));

    ImageEnView1 = new ImageView(client_);
    ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));

    StatusBar1 = new StatusPanel(client_);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFont(arial(14));
    // Only the text colour is its own; the rest follows the window's palette (and so a skin).
    QPalette statusPalette;
    statusPalette.setColor(QPalette::WindowText, Qt::blue);
    StatusBar1->setPalette(statusPalette);

    LabelTime = new QLabel(QStringLiteral("00.00.00"), client_);
    LabelTime->setObjectName(QStringLiteral("LabelTime"));
    LabelTime->setGeometry(300, kLabelTimeTop, 56, 16);
    LabelTime->setAlignment(Qt::AlignCenter);
    LabelTime->setFont(arial(14, true));
    LabelTime->setAutoFillBackground(true);

    ButtonLang = speedButton(client_, "ButtonLang", {8, 152, 25, 25}, "LNG", QString(), false);
    ButtonLang->setVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);

    OpenImageEnDialog1 = new OpenDialog(this);
    OpenImageEnDialog1->setObjectName(QStringLiteral("OpenImageEnDialog1"));
    OpenImageEnDialog1->Filter = QString::fromLatin1(kOpenFilter);

    DShow = new VideoGraph(this);
    MediaPlayer1 = new FallbackPlayer(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->SetDisplay(ImageEnView1->viewport());
    LangChanger1 = new TLangChanger(this);
    LangChanger1->setObjectName(QStringLiteral("LangChanger1"));
    SkinData1 = new TSkinData(this);
    SkinData1->setObjectName(QStringLiteral("SkinData1"));
    JvDropTarget1 = new DropTarget(this);
    JvDropTarget1->setObjectName(QStringLiteral("JvDropTarget1"));

    qApp->installEventFilter(this); // key preview: the window sees keys before the focused control
    ScreenFit::Install();            // this window and every one opened from it stay on the screen
}

void TForm_Tessarine::placeOnScreen()
{
    // The client area below the menu bar is 1022 x 572, the window centred on the screen.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    for (QWidget *control : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(GroupBox2),
                             static_cast<QWidget *>(ButtonOpenDVD), static_cast<QWidget *>(ButtonCropBars)})
        toolbarTail_.emplace_back(control, control->geometry());
    layoutClient();
}

void TForm_Tessarine::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [&](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        // A menu's caption belongs to its action, so the action carries the name as well as the
        // menu.
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [](QMenu *m, const char *name, const QString &caption) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto spacer = [&]() {
        // Top-level items without caption or handler: they only space the groups apart.
        QAction *a = bar->addAction(QString());
        a->setEnabled(false);
    };

    File1 = menu("File1", "File");
    Open1 = item(File1, "Open1", "Open");
    Mode1 = menu("Mode1", "Mode");
    Play1 = item(Mode1, "Play1", "Play/Pause");
    Stop1 = item(Mode1, "Stop1", "Stop");
    Tools1 = menu("Tools1", "Tools");
    SetPosition1 = item(Tools1, "SetPosition1", "Set Position ...");
    OpenOutputfolder1 = item(Tools1, "OpenOutputfolder1", "Open Output folder");
    spacer();
    Help1 = menu("Help1", "Help");
    Help2 = item(Help1, "Help2", "Help ...");
    Recommendations1 = item(Help1, "Recommendations1", "Recommendations ...");
    About1 = item(Help1, "About1", "About");
    spacer();
    // Left empty here; BuildLanguageMenu adds the entries once the settings are loaded.
    Language1 = menu("Language1", "Language");
}

// Buttons and menu items for the same command share one handler, so a change to it affects both.
// Call this once: a second run would connect each signal again and every click would act twice.
void TForm_Tessarine::connectHandlers()
{
    connect(ButtonOpen, &QToolButton::clicked, this, &TForm_Tessarine::ButtonOpenClick);
    connect(ButtonLeft2, &QToolButton::clicked, this, &TForm_Tessarine::ButtonLeft2Click);
    connect(ButtonLeft1, &QToolButton::clicked, this, &TForm_Tessarine::ButtonLeft1Click);
    connect(ButtonPlayPause, &QToolButton::clicked, this, &TForm_Tessarine::ButtonPlayPauseClick);
    connect(ButtonRight2, &QToolButton::clicked, this, &TForm_Tessarine::ButtonRight2Click);
    connect(ButtonRight1, &QToolButton::clicked, this, &TForm_Tessarine::ButtonRight1Click);
    connect(ButtonSnapshot, &QToolButton::clicked, this, &TForm_Tessarine::ButtonSnapshotClick);
    connect(ButtonOptions, &QToolButton::clicked, this, &TForm_Tessarine::ButtonOptionsClick);
    connect(TrackBarZoom, &QSpinBox::valueChanged, this, &TForm_Tessarine::TrackBarZoomChange);
    connect(ButtonFit, &QToolButton::clicked, this, &TForm_Tessarine::ButtonFitClick);
    connect(TrackBarSpeed, &QSpinBox::valueChanged, this, &TForm_Tessarine::TrackBarSpeedChange);
    connect(ButtonOpenDVD, &QToolButton::clicked, this, &TForm_Tessarine::ButtonOpenDVDClick);
    connect(ButtonLang, &QToolButton::clicked, this, &TForm_Tessarine::ButtonLangClick);

    connect(Open1, &QAction::triggered, this, &TForm_Tessarine::ButtonOpenClick);
    connect(Play1, &QAction::triggered, this, &TForm_Tessarine::ButtonPlayPauseClick);
    connect(Stop1, &QAction::triggered, this, &TForm_Tessarine::Stop1Click);
    connect(Tools1->menuAction(), &QAction::triggered, this, &TForm_Tessarine::Tools1Click);
    connect(SetPosition1, &QAction::triggered, this, &TForm_Tessarine::SetPosition1Click);
    connect(OpenOutputfolder1, &QAction::triggered, this, &TForm_Tessarine::OpenOutputfolder1Click);
    connect(Help2, &QAction::triggered, this, &TForm_Tessarine::Help2Click);
    connect(Recommendations1, &QAction::triggered, this, &TForm_Tessarine::Recommendations1Click);
    connect(About1, &QAction::triggered, this, &TForm_Tessarine::About1Click);

    connect(Timer1, &QTimer::timeout, this, &TForm_Tessarine::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm_Tessarine::Timer2Timer);

    connect(PaintBox1, &PaintBox::MouseDown, this, &TForm_Tessarine::PaintBox1MouseDown);
    // buildTimelinePreview connects the same signal later. Qt calls slots in the order of
    // connection, so this handler runs before the hover preview.
    connect(PaintBox1, &PaintBox::MouseMove, this, &TForm_Tessarine::PaintBox1MouseMove);
    connect(PaintBox1, &PaintBox::MouseUp, this, [this] { PaintBox1MouseUp(); });

    // The handler writes the rounded zoom to TrackBarZoom, whose signal runs TrackBarZoomChange.
    // The circle ends there: a fitted zoom of 66.7 sets 67, the handler finds 66.7 rounds to 67
    // and leaves the view alone.
    connect(ImageEnView1, &ImageView::ViewChange, this, &TForm_Tessarine::ImageEnView1ViewChange);
    connect(DShow, &VideoGraph::NewFrame, this, &TForm_Tessarine::ImageEnView1DShowNewFrame);
    connect(DShow, &VideoGraph::GraphEvent, this, &TForm_Tessarine::ImageEnView1DShowEvent);
    connect(SkinData1, &TSkinData::SkinChanged, this, &TForm_Tessarine::SkinData1SkinChanged);
    connect(JvDropTarget1, &DropTarget::DragDrop, this, &TForm_Tessarine::JvDropTarget1DragDrop);
}

void TForm_Tessarine::layoutClient()
{
    const int w = client_->width();
    const int h = client_->height();
    int right = 0;
    for (const auto &[control, designed] : toolbarTail_)
        right = std::max(right, designed.right() + 1 + kToolbarMargin);
    // The second row starts at the left margin, its controls as far apart as in the first.
    const bool twoRows = !toolbarTail_.empty() && w < right;
    const int across = twoRows ? toolbarTail_.front().second.left() - kToolbarMargin : 0;
    const int down = twoRows ? kPanelHeight : 0;
    for (const auto &[control, designed] : toolbarTail_)
        control->setGeometry(designed.translated(-across, down));
    const int panelHeight = kPanelHeight + down;
    LabelTime->move(LabelTime->x(), kLabelTimeTop + down);
    Panel1->setGeometry(0, 0, w, panelHeight);
    Bevel1->setGeometry(0, panelHeight, w, kBevelHeight);
    const int paintTop = panelHeight + kBevelHeight;
    PaintBox1->setGeometry(0, paintTop, w, kPaintBoxHeight);
    const int viewTop = paintTop + kPaintBoxHeight;
    ImageEnView1->setGeometry(0, viewTop, w, std::max(0, h - viewTop - kStatusHeight));
    StatusBar1->setGeometry(0, h - kStatusHeight, w, kStatusHeight);
    PlaceFrameInfo(StatusBar1->geometry());
    LabelTime->raise();
}

// Counts the window frame, which width() leaves out.
int TForm_Tessarine::OuterWidth() const
{
    return frameGeometry().width();
}

void TForm_Tessarine::FormCreate()
{
    TranslateWindow(this);
}

// The language file must be set first, since both the locale and the form's texts are taken from
// it. LanguageClick comes through here too, after changing Settings.Language.
void TForm_Tessarine::TranslateWindow(QWidget *window)
{
    LangChanger1->SetLangFile(LanguageFilePath(Settings.Language));
    // The toolkit's own dialogs follow the language file, and go back to English without one.
    QtDialogsLanguage::Use(LangChanger1->LngLocale());
    LangChanger1->TranslateForm(window);
}

// Changes only the button; callers start or pause the player themselves. The caption names what a
// click will do, so it reads "Pause" while a video plays.
void TForm_Tessarine::SetPlayingState(bool playing)
{
    ButtonPlayPause->setIcon(QIcon());
    ButtonPlayPause->setIcon(ImageListBtns.at(playing ? 0 : 1));
    ButtonPlayPause->setProperty("Tag", playing ? 1 : 0);
    ButtonPlayPause->setText(LangChanger1->TranslateMessage(playing ? "Pause" : "Play"));
}

// Before SetPlayingState has run the property does not exist; it then converts to 0, which means
// not playing.
bool TForm_Tessarine::Playing() const
{
    return ButtonPlayPause->property("Tag").toInt() == 1;
}

void TForm_Tessarine::SetCaptionForFile(const QString &path)
{
    setWindowTitle(ApplicationTitle() + " :: " + DisplayFileName(QFileInfo(path).fileName()));
}

void TForm_Tessarine::FormShow()
{
    if (Settings.FirstStart) {
        Recommendations1Click();
        Settings.FirstStart = false;
    }
    // Once a run: the settings file held lines that could not be read, kept beside as it was.
    static bool keptSettingsShown = false;
    if (!keptSettingsShown && !SettingsFileKeptAs().isEmpty()) {
        keptSettingsShown = true;
        QMessageBox::warning(this, QStringLiteral("Tessarine"),
                             LangChanger1->TranslateMessage("Some settings could not be read; their defaults apply. "
                                                            "The settings file as it was is kept as")
                                 + " " + DisplayFileName(SettingsFileKeptAs()));
    }
    SetPlayingState(false);
    ButtonCropBars->setChecked(Settings.CropBars == 1);
    ButtonOpen->setIcon(ImageListBtns.at(2));
    ButtonOpenDVD->setIcon(ImageListBtns.at(3));
    if (CommandLineFile) {
        DisconnectGraph();
        OpenVideo(*CommandLineFile);
        SetCaptionForFile(*CommandLineFile);
    }
    ApplySkinSetting();
}

void TForm_Tessarine::FormPaint()
{
    if (VideoOpened)
        DrawTimeline();
}

void TForm_Tessarine::FormResize()
{
    if (!VideoOpened)
        return;
    DrawTimeline();
    // Called directly because the spin edit's value has not changed and so sends no signal. The
    // fallback player's rectangle is centred in the view and has to be worked out again for the
    // new size.
    TrackBarZoomChange();
}

void TForm_Tessarine::FormClose()
{
    DShow->Stop();
    if (DShow->GraphCreated())
        DisconnectGraph();
    SaveSettings();
}

// Closing a window also hides it, so this can follow FormClose; the check then skips a graph
// already released. It also covers a window hidden without being closed.
void TForm_Tessarine::FormHide()
{
    if (DShow->GraphCreated())
        DisconnectGraph();
}

void TForm_Tessarine::showEvent(QShowEvent *event)
{
    // Qt sends the show event before the window appears on the screen, so a dialog shown from
    // here comes before the main window, as a first start wants.
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // they must not run the start-up steps again.
    if (!event->spontaneous())
        FormShow();
}

void TForm_Tessarine::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    FormPaint();
}

void TForm_Tessarine::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

// The close is accepted unconditionally, so FormClose cannot keep the window open.
void TForm_Tessarine::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm_Tessarine::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Minimising sends a spontaneous hide event, which leaves the graph connected.
    if (!event->spontaneous())
        FormHide();
}

// The target may be null, as when no widget has the focus: qobject_cast then gives null. The frame
// and copy shortcuts ask this too before acting.
bool TForm_Tessarine::KeysBelongToMenus(const QWidget *target)
{
    // After Alt the menu bar holds the keyboard focus and moves its highlight with the arrows;
    // an open menu or drop-down list takes every key.
    return QApplication::activePopupWidget() || qobject_cast<const QMenuBar *>(target)
           || qobject_cast<const QMenuBar *>(QApplication::focusWidget());
}

bool TForm_Tessarine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == client_ && event->type() == QEvent::Resize)
        layoutClient();
    const bool frameKey = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease)
                          && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Period
                              || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Comma);
    if (frameKey) {
        // The shortcut that steps follows this override at once, and only the key event tells
        // whether it is a repeat.
        const bool repeat = static_cast<QKeyEvent *>(event)->isAutoRepeat();
        if (event->type() == QEvent::ShortcutOverride)
            frameKeyRepeat_ = repeat;
        else if (!repeat)
            FrameKeyReleased();
    }
    const bool press = event->type() == QEvent::KeyPress;
    if (!(press || event->type() == QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != this || KeysBelongToMenus(widget))
        return false;
    // A key travels from the focused control up to the window; act on it once, at its first stop.
    // The rest of that journey can come after a dialog the key opened has closed, so the event
    // is remembered until its key is released here or control is back in the event loop.
    auto *key = static_cast<QKeyEvent *>(event);
    if (!press) {
        keyDelivered_ = {};
        return false;
    }
    // Events are built on the stack, so the address alone may be that of an earlier one.
    const DeliveredKey delivered{event, key->key(), key->timestamp()};
    if (delivered == keyDelivered_)
        return false;
    FormKeyDown(key->key(), key->modifiers());
    keyDelivered_ = delivered;
    QMetaObject::invokeMethod(this, [this] { keyDelivered_ = {}; }, Qt::QueuedConnection);
    return false;
}
