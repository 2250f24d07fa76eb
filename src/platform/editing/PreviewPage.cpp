/*
 * Builds a page's controls row by row and passes their changes on as one signal, Changed().
 * AddSlider(), AddCombo(), AddCheck() and AddColor() take the next free grid row, give the control
 * its first state and only then connect it, so setting it up does not emit the signal.
 * KeepStartValues() records a setter for each control and RestoreStartValues() replays them, so
 * the first has to run once the controls exist and hold their start values.
 */
#include "platform/editing/PreviewPage.h"

#include "platform/editing/PreviewControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

namespace {

// The next free row above the stretching one.
int nextRow(QGridLayout *grid)
{
    int row = 0;
    for (int i = 0; i < grid->count(); ++i) {
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        // The row span counts too: a widget at row 2 spanning 3 rows makes 5 the next free row. An
        // empty grid gives 0.
        row = std::max(row, r + rs);
    }
    return row;
}

} // namespace

PreviewPage::PreviewPage(const QString &name, const QString &caption, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    grid_ = new QGridLayout(this);
    grid_->setColumnStretch(1, 1);
    // Rows gather at the top; what is left of the height stays below them.
    grid_->setRowStretch(64, 1);
}

SliderField *PreviewPage::AddSlider(const QString &role, const QString &caption, double minimum, double maximum,
                                    double value, int decimals)
{
    auto *field = new SliderField(this, role, caption, minimum, maximum, value, decimals);
    // Read once, before the first addWidget(): with the label in place another call would already
    // answer one row further down.
    const int row = nextRow(grid_);
    grid_->addWidget(field->Label, row, 0);
    grid_->addWidget(field->TrackBar, row, 1);
    grid_->addWidget(field->Edit, row, 2);
    connect(field, &SliderField::Changed, this, &PreviewPage::Changed);
    return field;
}

QComboBox *PreviewPage::AddCombo(const QString &role, const QString &caption, const QStringList &items)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName("Label" + role);
    auto *combo = new QComboBox(this);
    combo->setObjectName("ComboBox" + role);
    // Filling an empty combo box selects its first item; done after the connect below, that would
    // emit Changed().
    combo->addItems(items);
    label->setBuddy(combo);
    const int row = nextRow(grid_);
    grid_->addWidget(label, row, 0);
    grid_->addWidget(combo, row, 1, 1, 2);
    connect(combo, &QComboBox::currentIndexChanged, this, &PreviewPage::Changed);
    return combo;
}

QCheckBox *PreviewPage::AddCheck(const QString &role, const QString &caption, bool checked)
{
    auto *box = new QCheckBox(caption, this);
    box->setObjectName("CheckBox" + role);
    box->setChecked(checked);
    grid_->addWidget(box, nextRow(grid_), 1, 1, 2);
    connect(box, &QCheckBox::toggled, this, &PreviewPage::Changed);
    return box;
}

ColorButton *PreviewPage::AddColor(const QString &role, const QString &caption, const QColor &color)
{
    auto *button = new ColorButton(caption, color, this);
    button->setObjectName("Button" + role);
    grid_->addWidget(button, nextRow(grid_), 1, 1, 1, Qt::AlignLeft);
    connect(button, &ColorButton::ColorChanged, this, &PreviewPage::Changed);
    return button;
}

void PreviewPage::AddRow(QWidget *widget)
{
    // The widget's own changes are not connected to Changed() here; a page that wants the preview
    // to follow them has to do so itself.
    grid_->addWidget(widget, nextRow(grid_), 0, 1, 3);
}

void PreviewPage::KeepStartValues()
{
    // A second call replaces the earlier values. findChildren() also searches nested widgets, so
    // controls inside an AddRow() widget are kept too. The setters hold plain pointers: a control
    // must not be deleted while restore_ still refers to it.
    restore_.clear();
    // The sliders follow their number fields, so the fields are enough.
    for (auto *field : findChildren<QDoubleSpinBox *>())
        restore_.push_back([field, v = field->value()] { field->setValue(v); });
    for (auto *field : findChildren<QSpinBox *>())
        restore_.push_back([field, v = field->value()] { field->setValue(v); });
    for (auto *combo : findChildren<QComboBox *>())
        restore_.push_back([combo, i = combo->currentIndex()] { combo->setCurrentIndex(i); });
    for (auto *box : findChildren<QCheckBox *>())
        restore_.push_back([box, on = box->isChecked()] { box->setChecked(on); });
    for (auto *button : findChildren<ColorButton *>())
        restore_.push_back([button, c = button->Color()] { button->SetColor(c); });
    for (auto *editor : findChildren<CurveEditor *>())
        restore_.push_back([editor, points = editor->Points()] { editor->SetPoints(points); });
}

void PreviewPage::RestoreStartValues()
{
    // Silences the page's own signals only. The controls still signal one another, so sliders keep
    // following their fields, and the caller has to refresh the preview itself.
    const QSignalBlocker quiet(this);
    if (ResetState)
        ResetState();
    // Twice: a control that follows another (a side kept in proportion) may have moved after its
    // own value was put back.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto &restore : restore_)
            restore();
    }
}

int PreviewPage::NextRow() const
{
    return nextRow(grid_);
}
