#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class DirectoryEdit;
class SpinEdit;

// The Options dialog: saving, view, picture and skin options. It edits the settings record in
// memory only: FormShow fills the controls from it, BtnOkClick stores them back (all twenty-one
// fields, changed or not). Created for one opening, shown with exec(), then destroyed.
class TFormOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormOptions(QWidget *parent = nullptr);
    ~TFormOptions() override;

    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *BoxFlipVert = nullptr;
    QCheckBox *BoxFlipHor = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RadioManually = nullptr;
    QFrame *Bevel1 = nullptr;
    QRadioButton *RadioAuto = nullptr;
    QLabel *Label3 = nullptr;
    DirectoryEdit *JvDirectoryEdit1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *EditSaveName = nullptr;
    QCheckBox *EditBox = nullptr;
    QGroupBox *RadioGroupGeom = nullptr;
    QButtonGroup *RadioGroupGeomItems = nullptr; // ids 0..4, in item order
    SpinEdit *EditX = nullptr;
    SpinEdit *EditY = nullptr;
    QLabel *LabelQuality = nullptr;
    QSpinBox *EditQuality = nullptr;   // Quality: 1..100
    QCheckBox *BoxEmbedSource = nullptr; // EmbedSource
    QCheckBox *CheckBoxSkin = nullptr;
    // "Picture": how frames are prepared before they are shown and saved.
    QGroupBox *GroupPicture = nullptr;
    QLabel *LabelDeinterlace = nullptr;
    QComboBox *ComboDeinterlace = nullptr; // Deinterlace: 0 Auto, 1 Always, 2 Never
    QLabel *LabelToneMap = nullptr;
    QComboBox *ComboToneMap = nullptr; // ToneMap: 0 Auto, 1 Never
    QCheckBox *BoxDisplayAspect = nullptr;
    QCheckBox *BoxHighBitDepth = nullptr;
    // Automatic names from a template ({video} {time} {frame} {n} {date}), with the name it gives
    // shown under it; empty keeps the running names.
    QLabel *LabelNameTemplate = nullptr;
    QLineEdit *EditNameTemplate = nullptr;
    QLabel *LabelNamePreview = nullptr;
    QLabel *LabelCropBars = nullptr;
    QComboBox *ComboCropBars = nullptr; // CropBars: 0 Never, 1 Cut off (the bars found in each video)
    QCheckBox *BoxSubtitlesInSnapshots = nullptr; // SubtitlesInSnapshots
    QLabel *LabelSubtitleLanguages = nullptr;
    QLineEdit *EditSubtitleLanguages = nullptr; // SubtitleLanguages, as typed ("ru,en")
    QPushButton *BtnOk = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // The checked item of RadioGroupGeom, -1 when none is checked.
    int GeomItemIndex() const;
    // Checks item index; below -1 counts as -1 (none checked), above 4 as 4.
    void SetGeomItemIndex(int index);

    // The format tag of a ComboBox1 entry: its text from the second character up to the first
    // ")", in lower case ("(JPG) JPEG Bitmap" gives "jpg").
    QString FormatTag(int entry) const;

    // Puts the dialog's own messages (the preview's) into the user's language; none: English.
    std::function<QString(const QString &)> TranslateMessage;

    void FormShow();
    // Stores the controls into the settings; false (nothing stored) while the name template
    // is not one a name can be made from, which the preview then says.
    bool BtnOkClick();
    // Shows under the template the name a snapshot would get; false when it cannot be made.
    bool UpdateNamePreview();
    void RadioManuallyClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildPictureGroup();
    void buildTabOrder();
    // The path, file-type and file-name controls with their labels, used only when saving
    // automatically.
    void enableAutomaticControls(bool on);
};

// The Options dialog while it exists.
extern TFormOptions *FormOptions;
