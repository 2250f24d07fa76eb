#pragma once
#include <QDialog>
#include <QString>
#include <stdexcept>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

// The Help window: a guide in an editable text box (edits are not kept) and an "OK" button.
class TFormHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFormHelp(QWidget *parent = nullptr);
    ~TFormHelp() override;

    // Replaces the guide by the Russian one when language is exactly "Russian" (any other
    // spelling keeps the English text). Throws HelpTextError when that file cannot be read.
    void LoadLanguageText(const QString &language);

    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
};

// The Help window while it exists.
extern TFormHelp *FormHelp;

// The Russian guide could not be read. what() gives the message in English; File and Reason let
// the caller put it in the user's language.
class HelpTextError : public std::runtime_error {
public:
    HelpTextError(const QString &file, const QString &reason);
    QString File;
    QString Reason;
};

// The guide's text as designed, line by line.
QString DesignedHelpText();

// The Russian guide: "russian_help.txt" in the current folder or, when it is not there, in
// ProgramFilesFolder() (beside the executable, or share/tessarine when installed); decoded as its byte-order mark says (UTF-8, UTF-16), else in the system's
// encoding. Throws HelpTextError naming the file when neither can be read.
QString ReadRussianHelp();
