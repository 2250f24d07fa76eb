#include "lang/LangFile.h"

#include "platform/files/FolderReader.h"

#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace LangFile {
namespace {

bool isBlank(QChar c) { return c.unicode() <= 0x20; }

QString fold(const QString &text) { return text.toCaseFolded(); }

QString decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool *exact)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A byte left over from the last pair is lost without an error being raised.
    const bool wholePairs = encoding == QStringDecoder::Utf8 || bytes.size() % 2 == 0;
    if (exact)
        *exact = !decoder.hasError() && wholePairs;
    return text;
}

// Language files are UTF-16 and translators' editors may leave the mark out. Such a file is also
// valid UTF-8 (ASCII, Cyrillic high bytes and NULs), so UTF-16 must be recognised before any other
// guess: its ASCII characters (brackets, "=", CR LF, English keys) put NUL bytes on one side of
// every pair, which no text in a byte encoding has.
std::optional<QStringDecoder::Encoding> utf16ByPattern(QByteArrayView bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 8192) & ~qsizetype(1);
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == 0)
            ++(i % 2 == 0 ? evenZeros : oddZeros);
    }
    // Every line has its "=" or brackets, its line end and mostly blanks too, so at least one
    // character in sixteen is ASCII; a character with a zero low byte (U+0100, U+0400, ...) puts
    // a few on the other side. A stray NUL in a byte-encoded file is neither.
    const qsizetype pairs = n / 2;
    if (oddZeros * 16 >= pairs && evenZeros * 4 <= oddZeros && oddZeros > 1)
        return QStringDecoder::Utf16LE;
    if (evenZeros * 16 >= pairs && oddZeros * 4 <= evenZeros && evenZeros > 1)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

} // namespace

QString Trim(const QString &text)
{
    QString leading, core, trailing;
    SplitBlanks(text, leading, core, trailing);
    return core;
}

void SplitBlanks(const QString &text, QString &leading, QString &core, QString &trailing)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    leading = text.left(begin);
    core = text.mid(begin, end - begin);
    trailing = text.mid(end);
}

QString RemoveEnter(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1String("\r\n"), QLatin1String("{\\n}"));
}

QString RestoreEnter(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1String("{\\n}"), QLatin1String("\r\n"));
}

QString Decode(const QByteArray &bytes, bool *exact)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE"))
        return decodeWith(QStringDecoder::Utf16LE, view.sliced(2), exact);
    if (view.startsWith("\xFE\xFF"))
        return decodeWith(QStringDecoder::Utf16BE, view.sliced(2), exact);
    if (view.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringDecoder::Utf8, view.sliced(3), exact);
    if (const auto utf16 = utf16ByPattern(view))
        return decodeWith(*utf16, view, exact);
    bool valid = false;
    QString text = decodeWith(QStringDecoder::Utf8, view, &valid);
    if (!valid)
        text = QString::fromLatin1(bytes);
    if (exact)
        *exact = valid;
    return text;
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QByteArray Encode(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : std::as_const(text)) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QStringList Document::Keys(const QString &section) const
{
    QStringList keys;
    const auto it = sectionIndex_.constFind(fold(section));
    if (it == sectionIndex_.cend())
        return keys;
    for (const Entry &e : sections_.at(*it).entries)
        keys << e.key;
    return keys;
}

QStringList Document::KeysWithoutComments(const QString &section) const
{
    QStringList keys;
    for (const QString &key : Keys(section)) {
        if (!Trim(key).startsWith(QLatin1Char('#')))
            keys << key;
    }
    return keys;
}

std::optional<QString> Document::Value(const QString &section, const QString &key) const
{
    const auto it = sectionIndex_.constFind(fold(section));
    if (it == sectionIndex_.cend())
        return std::nullopt;
    const Section &s = sections_.at(*it);
    const auto e = s.index.constFind(fold(key));
    if (e == s.index.cend())
        return std::nullopt;
    return s.entries.at(*e).value;
}

void Document::Add(const QString &section, const QString &key, const QString &value)
{
    const QString folded = fold(section);
    auto it = sectionIndex_.find(folded);
    if (it == sectionIndex_.end()) {
        sections_.append(Section{});
        it = sectionIndex_.insert(folded, sections_.size() - 1);
    }
    Section &s = sections_[*it];
    const QString foldedKey = fold(key);
    if (s.index.contains(foldedKey))
        return; // the first of duplicate keys wins
    s.entries.append({key, value});
    s.index.insert(foldedKey, s.entries.size() - 1);
}

Document Parse(const QByteArray &bytes)
{
    Document doc;
    bool inSection = false;
    QString section;
    for (const QString &raw : SplitLines(Decode(bytes))) {
        if (raw.size() > MaxLineLength)
            continue;
        const QString line = Trim(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = Trim(line.mid(1, line.size() - 2));
            inSection = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0)
            continue;
        doc.Add(section, Trim(line.left(eq)), Trim(line.mid(eq + 1)));
    }
    return doc;
}

std::optional<QByteArray> ReadBytes(const QString &path)
{
    return ReadRegularFile(path, MaxFileBytes);
}

Document Read(const QString &path)
{
    const std::optional<QByteArray> bytes = ReadBytes(path);
    return bytes ? Parse(*bytes) : Document{};
}

std::optional<QByteArray> NormaliseBareLines(const QByteArray &bytes)
{
    bool exact = false;
    const QString text = Decode(bytes, &exact);
    // A NUL is in no language file's text: the encoding was guessed wrong, and writing that
    // reading back would destroy the file.
    if (!exact || text.contains(QChar(0)))
        return std::nullopt;
    QStringList lines = SplitLines(text);
    int added = 0;
    for (QString &line : lines) {
        if (line.contains(QLatin1Char('=')))
            continue;
        line = Trim(line);
        if (!line.isEmpty() && !line.endsWith(QLatin1Char(']'))) {
            line += QLatin1Char('=');
            ++added;
        }
    }
    if (added == 0)
        return std::nullopt;
    QByteArray rewritten = Encode(lines);
    // Only what is written can be trusted: the new file must read back as exactly these lines.
    bool readBack = false;
    if (SplitLines(Decode(rewritten, &readBack)) != lines || !readBack)
        return std::nullopt;
    return rewritten;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace LangFile
