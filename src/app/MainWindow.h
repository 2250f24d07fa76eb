#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMainWindow>

#include "platform/video/picture/subtitles/SubtitleCatalog.h"
#include <QPixmap>
#include <memory>
#include <optional>
#include <vector>

#include "cli/SnapNames.h"
#include "platform/imaging/ImageWriter.h"
#include "snapshot/BlackBars.h"

class QAction;
class QActionGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QSpinBox;
class QTimer;
class QToolButton;
class ImageView;
class VideoGraph;
class FallbackPlayer;
class PaintBox;
class StatusPanel;
class TLangChanger;
class TSkinData;
class OpenDialog;
class PicturePopup;
class PreviewDecoder;
class DropTarget;
class BackgroundJob;
struct SubtitleLoad;
class SubtitleTrack;

// The main window. Its handlers are thin: they call into the subsystem modules. The
// implementation is split by concern over MainWindow*.cpp.
class TForm_Tessarine : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Tessarine(QWidget *parent = nullptr);
    ~TForm_Tessarine() override;

    // Controls, named as the controls they stand for (each also has it as objectName).
    QWidget *Panel1 = nullptr;
    QToolButton *ButtonOpen = nullptr;
    QToolButton *ButtonLeft2 = nullptr;
    QToolButton *ButtonLeft1 = nullptr;
    QToolButton *ButtonPlayPause = nullptr;
    QToolButton *ButtonRight2 = nullptr;
    QToolButton *ButtonRight1 = nullptr;
    QToolButton *ButtonSnapshot = nullptr;
    QToolButton *ButtonOptions = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QSpinBox *TrackBarZoom = nullptr;
    QToolButton *ButtonFit = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QSpinBox *TrackBarSpeed = nullptr;
    QToolButton *ButtonOpenDVD = nullptr;
    QFrame *Bevel1 = nullptr;
    PaintBox *PaintBox1 = nullptr;
    QLabel *LabelTime = nullptr;
    ImageView *ImageEnView1 = nullptr;
    StatusPanel *StatusBar1 = nullptr;
    QToolButton *ButtonLang = nullptr;

    QMenu *File1 = nullptr;
    QAction *Open1 = nullptr;
    QMenu *Mode1 = nullptr;
    QAction *Play1 = nullptr;
    QAction *Stop1 = nullptr;
    QMenu *Tools1 = nullptr;
    QAction *SetPosition1 = nullptr;
    QAction *OpenOutputfolder1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *Recommendations1 = nullptr;
    QAction *About1 = nullptr;
    QMenu *Language1 = nullptr;

    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    OpenDialog *OpenImageEnDialog1 = nullptr;
    VideoGraph *DShow = nullptr;          // the view's video graph
    FallbackPlayer *MediaPlayer1 = nullptr;
    TLangChanger *LangChanger1 = nullptr;
    TSkinData *SkinData1 = nullptr;
    DropTarget *JvDropTarget1 = nullptr;
    QList<QPixmap> ImageListBtns;         // 0 pause, 1 play, 2 open, 3 open DVD
    QList<QPixmap> ImageListFlags;        // 18 x 12: 0 United States, 1 Russia

    // State, see the routines that set it.
    float PositionSec = 0;
    qint32 DurationSec = 0;
    bool MediaPlayerMode = false;
    bool VideoOpened = false;
    qint32 VideoWidth = 0;
    qint32 VideoHeight = 0;
    float TickScale = 0;
    qint32 MarkerX = 0;
    qint32 BarMargin = 0;
    qint32 BarAxisY = 0;
    qint32 MarkerHalf = 0;
    bool Dragging = false;

    // The first command-line parameter when there was one (it may be an empty text).
    std::optional<QString> CommandLineFile;

    // Playback.
    void OpenVideo(const QString &path);
    void ConnectGraph();
    void DisconnectGraph();
    void ButtonOpenClick();
    void ButtonPlayPauseClick();
    void Stop1Click();
    void ImageEnView1DShowEvent();
    void TrackBarSpeedChange();
    void TrackBarZoomChange();
    void ButtonFitClick();
    void ImageEnView1ViewChange();
    // The window's caption after a file was opened: title + " :: " + file name.
    void SetCaptionForFile(const QString &path);

    // Timeline.
    void DrawTimeline();
    int ChooseTickInterval();
    void MoveMarker();
    void RefreshPosition();
    static QString FormatTime(qint32 seconds);
    // The label of the tick at t seconds, "h:mm:ss".
    static QString TickLabel(qint64 t);
    void Timer1Timer();
    // Outer width of the window, frame included: the timeline's W.
    int OuterWidth() const;

    // Seeking and stepping.
    void SeekToPosition();
    void ButtonRight1Click();
    void ButtonRight2Click();
    void ButtonLeft1Click();
    void ButtonLeft2Click();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PaintBox1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void PaintBox1MouseUp();
    void SetPosition1Click();
    // The bar's hit zone, and the time in seconds under x (clamped to the axis).
    bool InBarHitZone(int x, int y) const;
    // True when the video graph is there to seek or step, building it again (paused) for the
    // open video after Stop or the end tore it down. False in the fallback player's mode and
    // when no video is open or the file no longer opens.
    bool RebuildGraphPaused();
    float BarPositionAt(int x) const;

    // Keys beyond the designed ones ("." and "," step one frame, Ctrl+C and Ctrl+Insert copy the
    // picture) and the preview over the timeline bar.
    QAction *NextFrame1 = nullptr;
    QAction *PreviousFrame1 = nullptr;
    QAction *CopyPicture1 = nullptr;
    PreviewDecoder *PreviewDecoder1 = nullptr;
    PicturePopup *PreviewPopup1 = nullptr;
    void StepOneFrame(bool forward);
    // "." or "," pressed (forward for "."), once or as a key repeat; released (not a repeat).
    void FrameKeyPressed(bool forward);
    void FrameKeyReleased();
    void CopyPictureClick();
    void PaintBox1MouseHover(int x, int y);
    void PaintBox1MouseLeave();

    // File | Contact sheet...: a sheet of the open video, made off the UI thread.
    QAction *ContactSheet1 = nullptr;
    void ContactSheetClick();

    // Keys a desktop user expects, as menu items: File | Quit (Ctrl+Q), Mode | Full screen (F11;
    // Esc leaves it), Fit (Ctrl+0), Zoom 100 % (Ctrl+1); Open has Ctrl+O.
    QAction *Quit1 = nullptr;
    QAction *FullScreen1 = nullptr;
    QAction *Fit1 = nullptr;
    QAction *ActualSize1 = nullptr;
    QAction *LeaveFullScreen1 = nullptr; // Esc, enabled only while full screen
    void SetFullScreen(bool on);

    // Black bars: the toolbar's toggle of the CropBars setting, and the search for the bars of
    // the open video (once per video, off the UI thread).
    QToolButton *ButtonCropBars = nullptr;
    void ButtonCropBarsClick();
    // The toggle shows the setting (after Options) and a search starts when one is due.
    void SyncCropBars();
    // The part of a frame of this size the view and snapshots keep: empty for all of it.
    QRect BarArea(const QSize &frameSize) const;

    // The frame shown: "Frame N  h:mm:ss.mmm" at the status bar's right end, and "Go to frame...".
    QLabel *LabelFrame = nullptr;
    QAction *GoToFrame1 = nullptr;
    // The index of the frame the graph holds by the video's frame table; -1 until it is read.
    qint64 ShownFrameIndex() const;
    // The index of the frame starting at start (100-ns units) by the frame table; -1 without it.
    qint64 FrameIndexOf(qint64 start) const;
    void RefreshFrameInfo();
    void GoToFrameClick();

    // Subtitles: the menu ("Off", the video's tracks and the files beside it, then "Load subtitle
    // file..."), the track chosen when a video opens (SubtitleLanguages), files picked or dropped.
    // Tracks are read off the UI thread; a bad one is reported in the status panel.
    QMenu *Subtitles1 = nullptr;
    QAction *SubtitlesOff1 = nullptr;
    QAction *LoadSubtitles1 = nullptr;
    OpenDialog *OpenSubtitleDialog1 = nullptr;
    void LoadSubtitles1Click();
    void LoadSubtitleFile(const QString &path);
    // A single subtitle file dropped while a video is open is loaded for it; false for any
    // other drop.
    bool DropSubtitleFile(const QStringList &names);
    void ChooseSubtitles(const SubtitleChoice &choice);
    void FillSubtitlesMenu();
    const SubtitleChoice &SubtitlesShown() const { return subtitleChoice_; }

    // Frames and snapshots.
    void ImageEnView1DShowNewFrame();
    void RefreshFrame();
    void ButtonSnapshotClick();
    void Timer2Timer();
    void OpenOutputfolder1Click();

    // Options and skin.
    void ButtonOptionsClick();
    void ApplySkinSetting();
    void SkinData1SkinChanged();

    // Dropped files and folders: opens the first video among them.
    void JvDropTarget1DragDrop(const QStringList &names);

    // Information dialogs and language (filled in by their own modules).
    void ButtonOpenDVDClick();
    void Help2Click();
    void Recommendations1Click();
    void About1Click();
    void Tools1Click() {}

    // Language menu and the template writer.
    void BuildLanguageMenu();
    void LanguageClick(QAction *item);
    void ButtonLangClick();

    // Life cycle.
    void FormCreate();
    void FormShow();
    void FormActivate() {}
    void FormPaint();
    void FormResize();
    void FormClose();
    void FormHide();

    // Points the translation component at the current language file and translates window (the
    // main window itself or a window about to be shown).
    void TranslateWindow(QWidget *window);

    // Play/Pause button states: glyph, tag and translated caption together.
    void SetPlayingState(bool playing);
    bool Playing() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether a key aimed at target is meant for the menus rather than for the window.
    static bool KeysBelongToMenus(const QWidget *target);
    void buildControls();
    void buildMenus();
    void layoutClient();
    void placeOnScreen();
    // Where the marker's apex goes for PositionSec on a bar drawn for a window W pixels wide.
    int MarkerXOn(int W) const;
    // The toolbar's controls from the zoom group on, where the design puts them: on a window too
    // narrow for one row (a small screen at a large scale) they make a second row.
    std::vector<std::pair<QWidget *, QRect>> toolbarTail_;
    void connectHandlers();
    void buildFrameKeys();
    void buildTimelinePreview();
    void buildCropBars();
    void buildFrameInfo();
    void buildDesktopKeys();
    void buildContactSheet();
    void PlaceFrameInfo(const QRect &statusBar);
    void KeepReportsOffTheLabel();
    // After a video is opened: forgets what belonged to the one before, reads the new one's
    // frame table off the UI thread and looks for its black bars when they are to be cut.
    void VideoChanged();
    // What a snapshot's name may be made of (its name template), for the frame in the view.
    SnapNameFields SnapshotNameFields();
    // Writes a picture as a snapshot is written: to target (the save dialog's choice) in manual
    // mode, else under an automatic name (the template's or a running one), and reports it.
    // options: how the file is written (quality, colour, the source record).
    bool WritePicture(const QImage &picture, QString target, const SnapNameFields &fields,
                      const ImageWriter::WriteOptions &options);

    void BarsFound(const QString &path, const BlackBars::Area &area);
    // A preview picture, frameStart its own time.
    void PreviewReady(const QString &path, qint64 frameStart, const QImage &frame);
    // The status panel's report with its flash, as after a written snapshot: the message looked
    // up in the language file, then detail (a path) after a blank when there is one.
    void ShowStatusReport(const char *message, const QString &detail = QString());
    // Puts the report shown into the current language, without a flash.
    void TranslateStatusReport();

    // The picture SnapShot writes: the view's, or in the fallback player's mode the frame it shows.
    QImage PictureToSave() const;

    QWidget *client_ = nullptr;
    QImage frameBuffer_; // the fetched frame before it is reshaped and flipped
    // The frame the view's picture was made of: its own start (-1 none) and how its samples are
    // coded (H.273 primaries and transfer), kept for the snapshot's file after the graph is gone.
    struct ShownFrame {
        qint64 start = -1;
        int primaries = 2;
        int transfer = 2;
        qint64 clockOrigin = 0; // of the graph that gave it: subtitle lines are timed on start + it
    };
    ShownFrame shownFrame_;
    // The key press FormKeyDown has already seen.
    struct DeliveredKey {
        const QEvent *event = nullptr;
        int key = 0;
        quint64 timestamp = 0;
        bool operator==(const DeliveredKey &) const = default;
    };
    DeliveredKey keyDelivered_;
    QPoint previewAnchor_; // global point above which the preview floats
    qreal previewRatio_ = 1; // device pixels per pixel of the preview pictures
    // Held frame keys: whether the key now reaching the shortcuts is a repeat, and the one step
    // its repeats ask for.
    bool frameKeyRepeat_ = false;
    bool repeatForward_ = true;
    QTimer *repeatStep_ = nullptr;
    // The status panel's report as ShowStatusReport was given it, kept for a language switch.
    QString statusMessage_;
    QString statusDetail_;
    BlackBars::Area barArea_;  // of the open video; empty until found
    std::unique_ptr<BackgroundJob> barSearch_;
    void buildSubtitles();
    void StartSubtitles(const QString &video);
    void SubtitlesLoaded(SubtitleLoad load, bool opening);
    void RefreshSubtitledFrame();
    QString SubtitleStreamCaption(const SubtitleStream &stream) const;
    QAction *nextTopLevel(QMenu *menu) const;
    std::unique_ptr<BackgroundJob> subtitleLoad_;
    std::unique_ptr<SubtitleCatalog> subtitleCatalog_; // of the open video
    SubtitleChoice subtitleChoice_;                    // the track shown
    std::shared_ptr<const SubtitleTrack> subtitleTrack_; // its lines; null with none shown
    QList<QAction *> subtitleItems_;                   // the menu's tracks and files
    QActionGroup *subtitleGroup_ = nullptr;            // they and "Off", one checked
    bool subtitlesDrawn_ = false; // the view's picture carries lines
    std::optional<std::vector<qint64>> frameStarts_; // the open video's frame table, once read
    std::unique_ptr<BackgroundJob> frameTable_;
    QTimer *frameInfoTimer_ = nullptr;
    QElapsedTimer frameInfoClock_; // since the frame label last changed
    qint64 snapshotsOfVideo_ = 0;  // written of the open video, for {n}
    QString barsSearched_;     // the file the last search was started for
};

// The application's main window while it exists.
extern TForm_Tessarine *Form_Tessarine;
// Version of this build, as "1.0.0.0".
extern QString VersionText;
// The status panel's flash counter.
extern qint32 FlashCount;
