#pragma once
#include <QLineEdit>

class QToolButton;

// A folder edit: a text field with a 22 px browse button at its right edge that opens the
// platform's folder chooser, starting at the folder the text names. Choosing a folder replaces
// the text; cancelling leaves it alone. The text is free: it need not name an existing folder.
// UI thread only.
class DirectoryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget *parent = nullptr);

    // The browse button (it never takes the focus, so the edit stays one tab stop).
    QToolButton *BrowseButton() const { return button_; }
    // Opens the folder chooser modally, as a click on the button does.
    void Browse();

    static constexpr int ButtonWidth = 22;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *button_ = nullptr;
};
