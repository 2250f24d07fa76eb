/*
 * Shows the program's options and copies them between the controls and the shared Settings object.
 * The constructor builds the controls, most at fixed positions and one group in a layout, and then
 * chains the tab order, which needs the controls to exist. Each time the program shows the dialog,
 * showEvent runs FormShow, which fills the controls from Settings. OK runs BtnOkClick, which
 * copies them back; Cancel drops the edits. The name template is the one input that can be
 * refused: UpdateNamePreview judges it while it is typed and once more on OK.
 */
#include "settings/OptionsDialog.h"

#include "cli/SnapNames.h"
#include "platform/controls/Bevel.h"
#include "platform/controls/DialogKeys.h"
#include "platform/controls/DirectoryEdit.h"
#include "platform/controls/SpinEdit.h"
#include "settings/Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <array>

// Points to the dialog constructed last until that one is destroyed, and is null otherwise.
TFormOptions *FormOptions = nullptr;

namespace {

constexpr int kClientWidth = 717;
// The "Picture" group runs across the dialog below the others; the buttons sit under it.
constexpr int kPictureTop = 421;
constexpr int kPictureHeight = 154;
// With the group at 421 and 154 high, the buttons start at 595 and the client area ends at 634; a
// taller group moves both down.
constexpr int kButtonsTop = kPictureTop + kPictureHeight + 20;
constexpr int kClientHeight = kButtonsTop + 39;

// One row of the file type list: entry is the text shown, tag the extension to store. The rows are
// added to ComboBox1 in table order and FormatTag looks them up by list index, so both must keep
// the same order.
struct Format {
    const char *entry;
    const char *tag;
};

// The tags are what the entries spell between the parentheses; they are kept here as well so a
// translated entry that lost its "(...)" still stores a real format. The nineteen, then the two
// formats added since.
constexpr std::array<Format, 21> kFormats{{
    {"(JPG) JPEG Bitmap", "jpg"},
    {"(TIF) TIFF Bitmap", "tif"},
    {"(GIF) CompuServe Bitmap", "gif"},
    {"(PCX) PaintBrush", "pcx"},
    {"(PNG) Portable Network Graphics", "png"},
    {"(BMP) Windows & OS/2 Bitmap", "bmp"},
    {"(TGA) Targa Bitmap", "tga"},
    {"(PXM) Portable PixMap", "pxm"},
    {"(PPM) Portable PixMap", "ppm"},
    {"(PGM) Portable GreyMap", "pgm"},
    {"(PBM) Portable Bitmap", "pbm"},
    {"(JP2) JPEG2000", "jp2"},
    {"(J2K) JPEG2000 Code Stream", "j2k"},
    {"(WMF) Windows Metafile", "wmf"},
    {"(EMF) Enhanced Windows Metafile", "emf"},
    {"(PDF) Adobe PDF", "pdf"},
    {"(PS) PostScript Level 2", "ps"},
    {"(WBMP) Wireless Bitmap", "wbmp"},
    {"(DCX) Multipage PCX", "dcx"},
    {"(AVIF) AV1 Image File", "avif"},
    {"(JXL) JPEG XL", "jxl"},
}};

// The index of an item is its button id and also the number kept in Settings.Geometry, so
// reordering these would change the meaning of stored settings.
constexpr std::array<const char *, 5> kGeometryItems{"As Is", "4 : 3", "16 : 9", "47 : 20", "X : Y"};

QFont arial(int pixels)
{
    // Sized in pixels rather than points: the controls sit at fixed pixel coordinates, and a point
    // size would grow or shrink with the screen's resolution while they stay put.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

// Lower case for the letters A to Z only; other characters pass unchanged.
QString asciiLower(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

// The output folder as stored: it ends in the separator so names can be appended to it. An empty
// text stays empty (snapshots then fall back to the default folder).
QString normalisedFolder(const QString &text)
{
    if (text.isEmpty())
        return text;
#ifdef Q_OS_WIN
    const QChar last = text.back();
    if (last == QLatin1Char(':') || last == QLatin1Char('\\'))
        return text;
    // A single letter is taken as a drive, so "d" becomes "d:\", while a longer text such as
    // "Pics" only gains the closing backslash.
    const QChar first = text.front();
    if (text.size() == 1 && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        return text + QStringLiteral(":\\");
    return text + QLatin1Char('\\');
#else
    // No drive letters here: "D" is a folder named D like any other.
    if (text.endsWith(QLatin1Char('/')))
        return text;
    return text + QLatin1Char('/');
#endif
}

// Names and places a widget and hands back the same pointer with its own type, so a control can be
// created, placed and stored in its member in one expression. The coordinates are relative to the
// widget's parent.
template <typename W>
W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The label is fitted to its caption in the 16 pixel font. Whoever changes the font or text later
// has to call adjustSize again, as is done for the name template label and in FormShow.
QLabel *label(QWidget *parent, const char *name, const char *caption, int left, int top)
{
    auto *l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(arial(16));
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

TFormOptions::TFormOptions(QWidget *parent) : QDialog(parent)
{
    FormOptions = this;
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Options"));
    // CustomizeWindowHint switches off the default title bar parts, so the title, the system menu
    // and the close button have to be asked for one by one.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(arial(13));
    setFixedSize(kClientWidth, kClientHeight);
    buildControls();
    buildTabOrder();

    // The dialog is accepted only when BtnOkClick has stored the settings; a refused name template
    // keeps it open for correction.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (BtnOkClick())
            accept();
        else
            EditNameTemplate->setFocus();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(RadioManually, &QRadioButton::clicked, this, &TFormOptions::RadioManuallyClick);
    connect(RadioAuto, &QRadioButton::clicked, this, &TFormOptions::RadioManuallyClick);

    // Centres the dialog in the part of the parent's screen that panels leave free, or on the
    // primary screen without a parent. This relies on the fixed size set above; with no screen at
    // all, the position is left to the window system.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TFormOptions::~TFormOptions()
{
    // A newer dialog may have taken over the pointer, and destroying an older one must not clear
    // it.
    if (FormOptions == this)
        FormOptions = nullptr;
}

// The values given to controls here are only starting states; FormShow replaces them from Settings
// when the dialog is shown. Siblings created later are drawn above earlier ones, so the order of
// creation matters wherever controls overlap.
void TFormOptions::buildControls()
{
    GroupBox2 = place(new QGroupBox(QStringLiteral("View"), this), "GroupBox2", 19, 10, 430, 89);
    BoxFlipVert = place(new QCheckBox(QStringLiteral("Vertical Flip"), GroupBox2), "BoxFlipVert", 19, 30, 336, 20);
    BoxFlipHor = place(new QCheckBox(QStringLiteral("Horizontal Flip"), GroupBox2), "BoxFlipHor", 19, 59, 336, 21);

    GroupBox1 = place(new QGroupBox(QStringLiteral("Save"), this), "GroupBox1", 19, 109, 430, 302);
    RadioManually = place(new QRadioButton(QStringLiteral("Manually (dialog box)"), GroupBox1), "RadioManually",
                          19, 30, 336, 20);
    RadioManually->setChecked(true);
    Bevel1 = place(new BottomBevel(GroupBox1), "Bevel1", 39, 49, 228, 12);
    RadioAuto = place(new QRadioButton(QStringLiteral("Automatically"), GroupBox1), "RadioAuto", 19, 69, 336, 21);
    Label3 = label(GroupBox1, "Label3", "Path : ", 39, 109);
    Label1 = label(GroupBox1, "Label1", "File type: ", 39, 177);
    ComboBox1 = place(new QComboBox(GroupBox1), "ComboBox1", 39, 197, 244, 24);
    ComboBox1->setEditable(false);
    for (const Format &f : kFormats)
        ComboBox1->addItem(QString::fromLatin1(f.entry));
    ComboBox1->setCurrentIndex(0);
    Label2 = label(GroupBox1, "Label2", "File name: ", 39, 237);
    EditSaveName = place(new QLineEdit(QStringLiteral("snapshot"), GroupBox1), "EditSaveName", 39, 256, 238, 24);

    // The folder edit belongs to the dialog, not the group box, but sits over it just below
    // "Path : "; created after the group box, it is drawn above it.
    JvDirectoryEdit1 = place(new DirectoryEdit(this), "JvDirectoryEdit1", 59, 235, 375, 24);

    EditBox = place(new QCheckBox(QStringLiteral("Edit before saving"), this), "EditBox", 461, 19, 247, 22);

    // Under "Edit before saving", beside "View": what a written file holds beyond its pixels. The
    // quality applies to both ways of saving, so it is not among the automatic-saving controls.
    LabelQuality = label(this, "LabelQuality", "Quality:", 461, 50);
    LabelQuality->setToolTip(QStringLiteral("JPEG, AVIF and JPEG XL; 100 is lossless for AVIF and JPEG XL"));
    EditQuality = place(new QSpinBox(this), "EditQuality", 560, 48, 60, 24);
    EditQuality->setRange(1, 100);
    EditQuality->setValue(90);
    EditQuality->setToolTip(LabelQuality->toolTip());
    LabelQuality->setBuddy(EditQuality);
    BoxEmbedSource = place(new QCheckBox(QStringLiteral("Write the source into the picture"), this), "BoxEmbedSource",
                           462, 80, 247, 22);
    BoxEmbedSource->setToolTip(
        QStringLiteral("The video's file name, the frame's time and index and the program, in PNG, JPEG, TIFF, AVIF and JPEG XL"));
    BoxEmbedSource->setChecked(true);

    RadioGroupGeom = place(new QGroupBox(QStringLiteral("Geometry"), this), "RadioGroupGeom", 461, 109, 247, 197);
    RadioGroupGeomItems = new QButtonGroup(RadioGroupGeom);
    // Items share the group's height evenly below its caption; the last one ends level with the
    // X and Y fields beside it, so it is kept narrow enough not to run under them.
    constexpr int itemTop = 22, itemPitch = 34, itemHeight = 24;
    for (int i = 0; i < int(kGeometryItems.size()); ++i) {
        auto *item = new QRadioButton(QString::fromLatin1(kGeometryItems[size_t(i)]), RadioGroupGeom);
        // The last item ends at 461 + 10 + 85 = 556, just short of the X field at 560. The others
        // get 227, the group's width less 10 on each side.
        const int width = i == 4 ? 85 : 247 - 2 * 10;
        item->setGeometry(10, itemTop + i * itemPitch, width, itemHeight);
        RadioGroupGeomItems->addButton(item, i);
    }
    RadioGroupGeomItems->button(0)->setChecked(true);

    // Both fields are children of the dialog, not of the geometry group, and lie over its last
    // row; being created after the group keeps them visible and clickable. That row starts at 109
    // + 22 + 4 * 34 = 267, level with their top at 266.
    EditX = place(new SpinEdit(this), "EditX", 560, 266, 60, 24);
    EditY = place(new SpinEdit(this), "EditY", 628, 266, 61, 24);
    EditX->setValue(3);
    EditY->setValue(2);

    CheckBoxSkin = place(new QCheckBox(QStringLiteral("Use Skin"), this), "CheckBoxSkin", 462, 389, 247, 22);

    // In the room between the geometry and the skin: the names of automatic mode.
    LabelNameTemplate = label(this, "LabelNameTemplate", "Name template:", 461, 310);
    LabelNameTemplate->setFont(arial(13));
    LabelNameTemplate->adjustSize();
    EditNameTemplate = place(new QLineEdit(this), "EditNameTemplate", 461, 330, 247, 24);
    EditNameTemplate->setPlaceholderText(QStringLiteral("{video}_{time}"));
    LabelNameTemplate->setBuddy(EditNameTemplate);
    // Two lines high: a template with {line} shows a second example, with no line showing.
    LabelNamePreview = place(new QLabel(this), "LabelNamePreview", 461, 356, 247, 32);
    LabelNamePreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelNamePreview->setWordWrap(true); // a message runs on; names are cut in the middle instead
    // The preview depends on all three controls: the template, the save name used when the
    // template is empty, and the file type that gives the extension. They are connected only now
    // because the slot writes to LabelNamePreview, which has to exist first.
    connect(EditNameTemplate, &QLineEdit::textChanged, this, &TFormOptions::UpdateNamePreview);
    connect(EditSaveName, &QLineEdit::textChanged, this, &TFormOptions::UpdateNamePreview);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormOptions::UpdateNamePreview);

    buildPictureGroup();

    BtnOk = place(new QPushButton(QStringLiteral("OK"), this), "BtnOk", 147, kButtonsTop, 178, 30);
    BitBtn2 = place(new QPushButton(QStringLiteral("Cancel"), this), "BitBtn2", 422, kButtonsTop, 129, 30);
    UseDialogKeys(this, BtnOk, BitBtn2);
    BtnOk->setFocus();
}

void TFormOptions::buildPictureGroup()
{
    GroupPicture = place(new QGroupBox(QStringLiteral("Picture"), this), "GroupPicture", 19, kPictureTop, 689,
                         kPictureHeight);
    // Laid out rather than placed: the labels' lengths differ from language to language.
    auto *grid = new QGridLayout(GroupPicture);
    grid->setContentsMargins(19, 8, 19, 8);
    grid->setHorizontalSpacing(10);
    // The position 0, 0 given to the labels of this group has no effect in the end, as the grid
    // moves them to their cells.
    LabelDeinterlace = label(GroupPicture, "LabelDeinterlace", "Deinterlace:", 0, 0);
    ComboDeinterlace = new QComboBox(GroupPicture);
    ComboDeinterlace->setObjectName(QStringLiteral("ComboDeinterlace"));
    // The index of an entry is the number stored in Settings, here 0 for Auto, 1 for Always and 2
    // for Never. The other two lists of this group work the same way, so new entries belong at the
    // end.
    ComboDeinterlace->addItems({QStringLiteral("Auto"), QStringLiteral("Always"), QStringLiteral("Never")});
    LabelToneMap = label(GroupPicture, "LabelToneMap", "HDR tone mapping:", 0, 0);
    ComboToneMap = new QComboBox(GroupPicture);
    ComboToneMap->setObjectName(QStringLiteral("ComboToneMap"));
    ComboToneMap->addItems({QStringLiteral("Auto"), QStringLiteral("Never")});
    BoxDisplayAspect = new QCheckBox(QStringLiteral("Display aspect (widen anamorphic video)"), GroupPicture);
    BoxDisplayAspect->setObjectName(QStringLiteral("BoxDisplayAspect"));
    BoxHighBitDepth = new QCheckBox(QStringLiteral("16 bits per channel (PNG, TIFF)"), GroupPicture);
    BoxHighBitDepth->setObjectName(QStringLiteral("BoxHighBitDepth"));
    LabelCropBars = label(GroupPicture, "LabelCropBars", "Black bars:", 0, 0);
    ComboCropBars = new QComboBox(GroupPicture);
    ComboCropBars->setObjectName(QStringLiteral("ComboCropBars"));
    // Index 0 is Never in this list, unlike the two above, and FormShow selects Cut off for a
    // stored 1 only.
    ComboCropBars->addItems({QStringLiteral("Never"), QStringLiteral("Cut off")});
    BoxSubtitlesInSnapshots = new QCheckBox(QStringLiteral("Subtitles in snapshots"), GroupPicture);
    BoxSubtitlesInSnapshots->setObjectName(QStringLiteral("BoxSubtitlesInSnapshots"));
    LabelSubtitleLanguages = label(GroupPicture, "LabelSubtitleLanguages", "Subtitle languages:", 0, 0);
    EditSubtitleLanguages = new QLineEdit(GroupPicture);
    EditSubtitleLanguages->setObjectName(QStringLiteral("EditSubtitleLanguages"));
    EditSubtitleLanguages->setPlaceholderText(QStringLiteral("ru,en"));
    LabelSubtitleLanguages->setBuddy(EditSubtitleLanguages);
    LabelDeinterlace->setBuddy(ComboDeinterlace);
    LabelToneMap->setBuddy(ComboToneMap);
    LabelCropBars->setBuddy(ComboCropBars);

    grid->addWidget(LabelDeinterlace, 0, 0);
    grid->addWidget(ComboDeinterlace, 0, 1);
    grid->addWidget(LabelToneMap, 0, 3);
    grid->addWidget(ComboToneMap, 0, 4);
    // The check boxes reach into the stretching columns, so a long caption does not widen the lists.
    grid->addWidget(BoxDisplayAspect, 1, 0, 1, 3);
    grid->addWidget(BoxHighBitDepth, 1, 3, 1, 3);
    grid->addWidget(LabelCropBars, 2, 0);
    grid->addWidget(ComboCropBars, 2, 1);
    grid->addWidget(BoxSubtitlesInSnapshots, 2, 3, 1, 3);
    grid->addWidget(LabelSubtitleLanguages, 3, 0);
    grid->addWidget(EditSubtitleLanguages, 3, 1);
    // Columns 2 and 5 hold no label or list, so they take up the spare width and leave the lists
    // at their natural size.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
}

void TFormOptions::buildTabOrder()
{
    QList<QWidget *> order{BtnOk, BitBtn2, RadioManually, RadioAuto, ComboBox1, EditSaveName,
                           BoxFlipVert, BoxFlipHor, EditBox, EditQuality, BoxEmbedSource};
    // The geometry buttons come in the order they were added, which keeps them in the sequence
    // seen on the screen.
    for (QAbstractButton *item : RadioGroupGeomItems->buttons())
        order << item;
    order << EditX << EditY << EditNameTemplate << CheckBoxSkin << JvDirectoryEdit1 << ComboDeinterlace << ComboToneMap
          << BoxDisplayAspect << BoxHighBitDepth << ComboCropBars << BoxSubtitlesInSnapshots
          << EditSubtitleLanguages;
    // Each call puts the second widget right behind the first, so the pairs have to run from front
    // to back. Linking c to d before b to c would pull c away from d again.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

int TFormOptions::GeomItemIndex() const
{
    // The result is -1 when no button is checked. SetGeomItemIndex accepts that value and clears
    // the group, so "no choice" survives the way through Settings and back.
    return RadioGroupGeomItems->checkedId();
}

void TFormOptions::SetGeomItemIndex(int index)
{
    // An index out of range is pulled in: -5 becomes -1, which clears the choice, and 7 becomes 4,
    // the last geometry.
    index = std::clamp(index, -1, 4);
    // A language file may have given the group fewer items than there are geometries.
    if (QAbstractButton *item = index >= 0 ? RadioGroupGeomItems->button(index) : nullptr) {
        item->setChecked(true);
        return;
    }
    // An exclusive group never lets the last checked button go by itself.
    RadioGroupGeomItems->setExclusive(false);
    for (QAbstractButton *item : RadioGroupGeomItems->buttons())
        item->setChecked(false);
    // Exclusive again, so that the next click on one button releases the others.
    RadioGroupGeomItems->setExclusive(true);
}

// Gives the extension that belongs to a list entry, in lower case. The displayed text is asked
// first and the table only when the text does not help. Both FormShow, when it looks for the
// stored extension, and BtnOkClick, when it stores one, go through here, so they agree on the
// spelling.
QString TFormOptions::FormatTag(int entry) const
{
    const QString text = ComboBox1->itemText(entry);
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    // For "(TIF) TIFF Bitmap" close is 4, and the three characters from position 1 give "tif". A
    // text without a closing parenthesis has close at -1 and goes on to the table.
    if (close >= 1)
        return asciiLower(text.mid(1, close - 1));
    if (entry >= 0 && entry < int(kFormats.size()))
        return QString::fromLatin1(kFormats[size_t(entry)].tag);
    // Reached only for an index outside the table. With nothing selected the index is -1 and the
    // item text is empty, so the tag is empty too.
    return asciiLower(text.mid(1));
}

void TFormOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Loading the settings then would throw away what the user has changed but not
    // yet confirmed.
    if (!event->spontaneous())
        FormShow();
}

void TFormOptions::FormShow()
{
    RadioManually->setChecked(Settings.SaveMode);
    RadioAuto->setChecked(!Settings.SaveMode);
    // setChecked does not emit clicked, so RadioManuallyClick does not run here and the controls
    // have to be switched directly.
    enableAutomaticControls(!Settings.SaveMode);
    JvDirectoryEdit1->setText(Settings.Path);

    // The tags are in lower case, so a stored "JPG" has to be lowered before it can match "jpg".
    // The change is made in Settings itself and stays even if the dialog is cancelled.
    Settings.Extension = asciiLower(Settings.Extension);
    // The first entry is the fallback for an extension that is not in the list. The loop does not
    // stop at a match, so the last of several equal tags would win.
    ComboBox1->setCurrentIndex(0);
    for (int i = 0; i < ComboBox1->count(); ++i) {
        if (FormatTag(i) == Settings.Extension)
            ComboBox1->setCurrentIndex(i);
    }

    EditSaveName->setText(Settings.SaveName);
    BoxFlipVert->setChecked(Settings.FlipVert);
    BoxFlipHor->setChecked(Settings.FlipHor);
    EditBox->setChecked(Settings.NeedEdit);
    SetGeomItemIndex(Settings.Geometry);
    EditX->setValue(Settings.GeomX);
    EditY->setValue(Settings.GeomY);
    CheckBoxSkin->setChecked(Settings.UseSkin);
    // A stored value the list does not have shows as its first entry, the default.
    ComboDeinterlace->setCurrentIndex(Settings.Deinterlace >= 0 && Settings.Deinterlace <= 2 ? Settings.Deinterlace : 0);
    ComboToneMap->setCurrentIndex(Settings.ToneMap >= 0 && Settings.ToneMap <= 1 ? Settings.ToneMap : 0);
    BoxDisplayAspect->setChecked(Settings.DisplayAspect);
    BoxHighBitDepth->setChecked(Settings.HighBitDepth);
    // A stored quality out of range shows (and is stored again) as the default.
    EditQuality->setValue(Settings.Quality >= 1 && Settings.Quality <= 100 ? Settings.Quality : 90);
    BoxEmbedSource->setChecked(Settings.EmbedSource);
    ComboCropBars->setCurrentIndex(Settings.CropBars == 1 ? 1 : 0);
    BoxSubtitlesInSnapshots->setChecked(Settings.SubtitlesInSnapshots);
    EditSubtitleLanguages->setText(Settings.SubtitleLanguages);
    EditNameTemplate->setText(Settings.NameTemplate);
    // The line edits emit textChanged only when their text really differs. An empty template set
    // on an empty field would leave the preview blank without this call.
    UpdateNamePreview();

    // Labels fit their texts, which a translation may have changed since they were placed.
    for (QLabel *l : {Label3, Label1, Label2, LabelQuality})
        l->adjustSize();
}

bool TFormOptions::BtnOkClick()
{
    // The check comes before the first assignment, so a refused template leaves every setting as
    // it was.
    if (!UpdateNamePreview())
        return false;
    Settings.NameTemplate = EditNameTemplate->text();
    Settings.SaveMode = RadioManually->isChecked();
    // The stored folder can differ from the typed one by a closing separator, so that a file name
    // can follow it directly.
    Settings.Path = normalisedFolder(JvDirectoryEdit1->text());
    Settings.Extension = FormatTag(ComboBox1->currentIndex());
    Settings.SaveName = EditSaveName->text();
    Settings.FlipVert = BoxFlipVert->isChecked();
    Settings.FlipHor = BoxFlipHor->isChecked();
    Settings.NeedEdit = EditBox->isChecked();
    Settings.Geometry = GeomItemIndex();
    Settings.GeomX = EditX->TextValue();
    Settings.GeomY = EditY->TextValue();
    Settings.UseSkin = CheckBoxSkin->isChecked();
    Settings.Deinterlace = ComboDeinterlace->currentIndex();
    Settings.ToneMap = ComboToneMap->currentIndex();
    Settings.DisplayAspect = BoxDisplayAspect->isChecked();
    Settings.HighBitDepth = BoxHighBitDepth->isChecked();
    Settings.CropBars = ComboCropBars->currentIndex();
    Settings.SubtitlesInSnapshots = BoxSubtitlesInSnapshots->isChecked();
    // Only blanks at the ends are dropped: " ru, en " is stored as "ru, en".
    Settings.SubtitleLanguages = EditSubtitleLanguages->text().trimmed();
    Settings.Quality = EditQuality->value();
    Settings.EmbedSource = BoxEmbedSource->isChecked();
    return true;
}

// Looks for a problem in the template, shows either the problem or an example name in the label,
// and returns true when the template can be used. An empty template counts as usable, because the
// save name then supplies the file name. The signals ignore the result; BtnOkClick depends on it.
bool TFormOptions::UpdateNamePreview()
{
    // TranslateMessage may be unset, and the English text is then shown as it is.
    const auto tr = [this](const char *text) {
        return TranslateMessage ? TranslateMessage(QString::fromUtf8(text)) : QString::fromUtf8(text);
    };
    const QString nameTemplate = EditNameTemplate->text();
    const QString extension = FormatTag(ComboBox1->currentIndex());
    QString problem;
    if (nameTemplate.contains(QLatin1Char('/')) || nameTemplate.contains(QLatin1Char('\\')))
        problem = tr("A name template cannot hold a folder (/).");
    // An example: a picture of a video named "video", frame 1234 at 0:00:41.133, the first
    // snapshot of it, today, showing subtitle line 12; and the same with no line showing.
    const SnapNameFields example{QStringLiteral("video"), 411'330'000, 1234, 1, 12};
    // Only the subtitle line differs between the two sets of fields, so the two examples can be
    // compared directly.
    SnapNameFields noLine = example;
    noLine.line = -1;
    const bool hasLine = SnapNames::TemplateHasLine(nameTemplate);
    // These checks overwrite the folder message, so the problem found last is the one shown. A
    // template that comes out blank with default fields is refused even if the example fields
    // would give it a name; the two messages tell that case from one that is blank either way.
    if (const auto field = SnapNames::UnknownField(nameTemplate))
        problem = tr("{%1} is no field; use {video}, {time}, {frame}, {n}, {line} or {date}.").arg(*field);
    else if (!nameTemplate.isEmpty() && SnapNames::Expand(nameTemplate, {}).trimmed().isEmpty())
        problem = hasLine && !SnapNames::Expand(nameTemplate, example).trimmed().isEmpty()
            ? tr("With no subtitle line showing, the name template gives no name.")
            : tr("The name template gives no name.");
    QString shown;
    if (!problem.isEmpty()) {
        shown = problem;
    } else {
        // With an empty template, a save name of "snapshot" and the type jpg, the example reads
        // "snapshot_1.jpg".
        const QString name =
            nameTemplate.isEmpty() ? EditSaveName->text() + QStringLiteral("_1") : SnapNames::Expand(nameTemplate, example);
        shown = tr("For example:") + QLatin1Char(' ') + name + QLatin1Char('.') + extension;
        if (hasLine)
            shown += QLatin1Char('\n') + tr("With no subtitle line showing:") + QLatin1Char(' ')
                + SnapNames::Expand(nameTemplate, noLine) + QLatin1Char('.') + extension;
    }
    // Each line is shortened on its own, because the width limit applies to a single line. Cutting
    // in the middle keeps the start of the name and the extension visible. A problem text stays
    // whole and wraps, and the tool tip holds the full text in both cases.
    QStringList lines = shown.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (problem.isEmpty())
            line = LabelNamePreview->fontMetrics().elidedText(line, Qt::ElideMiddle, LabelNamePreview->width());
    LabelNamePreview->setText(lines.join(QLatin1Char('\n')));
    LabelNamePreview->setToolTip(shown);
    // Red while it cannot be used; the disabled colour is left alone, so it greys with the field.
    QPalette palette = LabelNamePreview->palette();
    // The normal colour comes from the dialog's palette, not the label's: after a mistake the
    // label's own palette still holds the red and could not restore it.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText,
                         problem.isEmpty() ? this->palette().color(group, QPalette::WindowText) : QColor(Qt::red));
    LabelNamePreview->setPalette(palette);
    return problem.isEmpty();
}

// Serves a click on either radio button. The two exclude each other, so the state of RadioManually
// alone tells which mode is chosen.
void TFormOptions::RadioManuallyClick()
{
    enableAutomaticControls(!RadioManually->isChecked());
}

// Switches the controls that matter only for automatic saving. They are listed one by one because
// disabling GroupBox1 would also lock the two mode buttons inside it, and would miss the folder
// and template controls, which are children of the dialog.
void TFormOptions::enableAutomaticControls(bool on)
{
    // The casts give the braced list a single element type; with differing pointer types the loop
    // would not compile.
    for (QWidget *w : {static_cast<QWidget *>(Label3), static_cast<QWidget *>(JvDirectoryEdit1),
                       static_cast<QWidget *>(Label1), static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(EditSaveName),
                       static_cast<QWidget *>(LabelNameTemplate), static_cast<QWidget *>(EditNameTemplate),
                       static_cast<QWidget *>(LabelNamePreview)})
        w->setEnabled(on);
}
