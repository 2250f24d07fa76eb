/*
 * Shows the usage guide in a text box, which the constructor fills with the English text built
 * into the program. LoadLanguageText can then replace it with a guide read from a file, looked for
 * in the current folder and then in the program's folder. A failed read reaches the caller as
 * HelpTextError.
 */
#include "dialogs/HelpWindow.h"

#include "dialogs/InfoWindow.h"
#include "dialogs/WebAddresses.h"
#include "platform/files/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>

TFormHelp *FormHelp = nullptr;

namespace {

const char *const kRussianHelpFile = "russian_help.txt";

} // namespace

QString DesignedHelpText()
{
    const QStringList lines{
        "Tessarine takes snapshots (still pictures) straight from AVI, MPG, MPEG, VOB and WMV movies.",
        "",
        "What snapshots are good for:",
        "1. Pictures of your family videos for an album or for printing.",
        "2. Covers, previews and illustrations for your movie collection or web site.",
        "3. The best moments of a match, a concert or a lecture, frame by frame.",
        "",
        "How to take a snapshot:",
        "1. Press \"OPEN\" and choose a movie file (or drop it on the window).",
        "2. Pause the clip at the picture you want.",
        "3. Click \"SNAPSHOT\".",
        "4. Choose where to save the picture (see \"Options\").",
        "",
        "< and > buttons on toolbar - scrolling with a small step.",
        "<< and >> buttons on toolbar - scrolling with a middle step.",
        "Hot-Keys:",
        "Scrolling (with a big step) - Left and Right buttons",
        "Play/Pause - Space button",
        "SnapShot - Enter button",
        "Next and previous frame - . and , (period and comma)",
        "Copy the picture to the clipboard - Ctrl+C or Ctrl+Ins",
        "Open a video - Ctrl+O",
        "Go to a frame by its number - Ctrl+G",
        "Full screen - F11 (Esc leaves it)",
        "Fit the picture to the window - Ctrl+0; at 100 % - Ctrl+1",
        "Quit - Ctrl+Q",
        "Mouse wheel - zoom the picture; Ctrl+wheel - scroll it",
        "",
        QString(28, u'='),
        WebAddresses::Maker,
        WebAddresses::SupportMail,
    };
    // No break follows the last line; ReadRussianHelp trims its text to the same form.
    return lines.join(u'\n');
}

// Both values go into one arg call, so a "%2" inside a file name stays as it is instead of being
// filled with the reason.
HelpTextError::HelpTextError(const QString &file, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(file, reason).toStdString()),
      File(file), Reason(reason)
{
}

QString ReadRussianHelp()
{
    const QString name = QString::fromLatin1(kRussianHelpFile);
    QFile file(name); // relative: the current folder first
    // Only a missing file moves the search on: one that is there but cannot be opened is reported,
    // not passed over.
    if (!file.exists())
        file.setFileName(ProgramFilesFolder() + u'/' + name);
    // Holds file by reference, so the message names the place tried last, as a full path even when
    // the name was relative.
    auto failure = [&file](const QString &reason) {
        return HelpTextError(QFileInfo(file).absoluteFilePath(), reason);
    };
    // Opening a named pipe would wait for a writer.
    if (file.exists() && !QFileInfo(file).isFile())
        throw failure(QStringLiteral("Not a regular file"));
    // A file missing from both places also ends here.
    if (!file.open(QIODevice::ReadOnly))
        throw failure(file.errorString());
    const QByteArray bytes = file.readAll();
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(marked.value_or(QStringConverter::System)); // drops the mark
    QString text = decode(bytes);
    // Done after decoding, because in UTF-16 each of the two characters takes two bytes. A file
    // ending in two CRLF pairs ends in two line feeds here and in one after the chop, so an empty
    // last line that was really written is kept.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The line break that ends the last line opens no empty line after it.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

TFormHelp::TFormHelp(QWidget *parent) : QDialog(parent)
{
    FormHelp = this;
    InfoWindow::SetUp(this, "FormHelp", "Help", 608, 689);

    GroupBox1 = new QGroupBox(QStringLiteral("How to use"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 6, 592, 629);
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 22, 572, 597);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setPlainText(DesignedHelpText());

    Button1 = InfoWindow::AddCloseButton(this, "Button1", "OK", {258, 645, 92, 32});
}

TFormHelp::~TFormHelp()
{
    // Leaves the pointer alone when a window constructed later has replaced this one in it.
    if (FormHelp == this)
        FormHelp = nullptr;
}

void TFormHelp::LoadLanguageText(const QString &language)
{
    // The file is read before setPlainText runs, so when ReadRussianHelp throws, the box keeps the
    // text it had. For another language nothing is read or changed.
    if (language == u"Russian")
        Memo1->setPlainText(ReadRussianHelp());
}
