#pragma once
#include <QDialog>
#include <QString>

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
// memory only: FormShow fills the controls from it, BtnOkClick stores them back (all seventeen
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
    QPushButton *BtnOk = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // The checked item of RadioGroupGeom, -1 when none is checked.
    int GeomItemIndex() const;
    // Checks item index; below -1 counts as -1 (none checked), above 4 as 4.
    void SetGeomItemIndex(int index);

    // The format tag of a ComboBox1 entry: its text from the second character up to the first
    // ")", in lower case ("(JPG) JPEG Bitmap" gives "jpg").
    QString FormatTag(int entry) const;

    void FormShow();
    void BtnOkClick();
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
