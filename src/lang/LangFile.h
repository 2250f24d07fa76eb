#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The language-file format: UTF-16 little-endian text with a byte-order mark and CR LF line
// ends, in sections of key=value lines. Everything here works on bytes or text, so it can be
// driven without any file (the fuzz entry points are Parse and NormaliseBareLines).
namespace LangFile {

// Removes characters up to U+0020 at both ends (not Unicode spaces beyond that).
QString Trim(const QString &text);
// Splits text into the blanks before it, its trimmed core and the blanks after it.
void SplitBlanks(const QString &text, QString &leading, QString &core, QString &trailing);

// "\r\n" <-> "{\n}", every occurrence, left to right.
QString RemoveEnter(const QString &text);
QString RestoreEnter(const QString &text);

// Text of a file's bytes: the encoding its byte-order mark names (UTF-16 LE or BE, UTF-8);
// without a mark UTF-16 LE or BE when the NUL bytes fall on one side of the pairs, else UTF-8
// when valid, else Latin-1. exact tells whether the bytes were valid in
// that encoding, so writing the text back loses nothing.
QString Decode(const QByteArray &bytes, bool *exact = nullptr);
// Lines split at CR LF, CR or LF; a final line break opens no further line.
QStringList SplitLines(const QString &text);
// UTF-16 little-endian with mark, each line ended by CR LF.
QByteArray Encode(const QStringList &lines);

// A parsed language file: sections by name, entries by key, both matched without regard to
// letter case; the first of duplicate keys wins, repeated sections are merged. A line longer
// than MaxLineLength is skipped: no window text is that long, and laying out a caption of
// megabytes would freeze the program.
class Document {
public:
    struct Entry {
        QString key;
        QString value;
    };
    // Keys of a section in file order (all of them, comments included).
    QStringList Keys(const QString &section) const;
    // Keys without the "#" comments of the key-list sections.
    QStringList KeysWithoutComments(const QString &section) const;
    std::optional<QString> Value(const QString &section, const QString &key) const;

    void Add(const QString &section, const QString &key, const QString &value);

private:
    struct Section {
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // folded key -> first entry
    };
    QList<Section> sections_;
    QHash<QString, qsizetype> sectionIndex_;
};

constexpr qsizetype MaxLineLength = 65536;
Document Parse(const QByteArray &bytes);
// The bytes of the language file at path: only a regular file is read, so a named pipe or a
// device under a language file's name never blocks the program; nothing when it is not one,
// cannot be read or is over MaxFileBytes.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
std::optional<QByteArray> ReadBytes(const QString &path);
// The file's document; a missing or unreadable file reads as empty.
Document Read(const QString &path);

// The file rewritten with an "=" after every bare line (a trimmed line with no "=", neither
// empty nor ending in "]"); nothing when no line needs one, or when the bytes are not text in a
// known encoding, or when the rewritten file would not read back as the same lines (writing it
// would destroy the file).
std::optional<QByteArray> NormaliseBareLines(const QByteArray &bytes);

// Writes bytes to path atomically: a failed write leaves the old file as it was.
bool WriteFile(const QString &path, const QByteArray &bytes);

} // namespace LangFile
