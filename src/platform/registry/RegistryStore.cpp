/*
 * Keeps typed settings in memory and moves them between a registry-style text file and callers.
 * Load reads the file, Decode turns its bytes into text and Parse builds the store; Save turns the
 * store back into text with ToText and swaps it in for the old file. Load also records how the
 * reading went, and Save relies on that record to decide whether it may replace the file or must
 * first copy it with KeepBeside. Lookups go through hashes of case-folded names to positions in
 * lists, so the lists keep order and original spelling.
 */
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace Registry {
namespace {

// A settings file is a few kilobytes; anything this large is not one, and reading it whole
// could exhaust memory.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// Picks the encoding from the byte-order mark and cuts the mark off, so it cannot end up in front
// of the header line. Without a mark the bytes are taken as UTF-8.
QString Decode(const QByteArray &bytes)
{
    // The registry editor itself writes UTF-16LE with a byte-order mark; accept that too.
    if (bytes.startsWith("\xff\xfe"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xfe\xff"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

QString NotWritten(const QString &fileName, const QString &why)
{
    return QStringLiteral("%1 could not be written: %2").arg(fileName, why);
}

// The bytes of a regular file, nothing when it cannot be read.
std::optional<QByteArray> ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

Value TextValue(const QString &text, quint32 type)
{
    QByteArray data;
    data.reserve((text.size() + 1) * 2);
    // Low byte first, whatever the machine's own byte order: "A" becomes 41 00, and with the
    // closing NUL the data is 41 00 00 00. Empty text still gives the two NUL bytes.
    for (QChar c : text) {
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    data.append(2, '\0');
    return Value{type, data};
}

Value DwordValue(quint32 number)
{
    QByteArray data(4, '\0');
    // Least significant byte first: 10 is stored as 0a 00 00 00.
    for (int i = 0; i < 4; ++i)
        data[i] = char((number >> (8 * i)) & 0xff);
    return Value{RegDword, data};
}

QString TextOf(const Value &value)
{
    QString text;
    const QByteArray &d = value.data;
    // Takes whole pairs only, so an odd last byte is ignored and data without a closing NUL simply
    // ends the text.
    for (qsizetype i = 0; i + 1 < d.size(); i += 2) {
        // The uchar casts keep bytes from 0x80 up from being sign-extended into the other half of
        // the unit.
        const char16_t unit = char16_t(uchar(d.at(i)) | (uchar(d.at(i + 1)) << 8));
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

quint32 DwordOf(const Value &value)
{
    quint32 n = 0;
    for (qsizetype i = 0; i < 4 && i < value.data.size(); ++i)
        n |= quint32(uchar(value.data.at(i))) << (8 * i);
    return n;
}

QString TypeName(quint32 type)
{
    // Indexed by type number, so the order must not change. Type 11 is the last with a name; 12
    // gives "type 0xc".
    static const char *const names[] = {
        "REG_NONE",      "REG_SZ",        "REG_EXPAND_SZ",
        "REG_BINARY",    "REG_DWORD",     "REG_DWORD_BIG_ENDIAN",
        "REG_LINK",      "REG_MULTI_SZ",  "REG_RESOURCE_LIST",
        "REG_FULL_RESOURCE_DESCRIPTOR",   "REG_RESOURCE_REQUIREMENTS_LIST",
        "REG_QWORD"};
    if (type < std::size(names))
        return QString::fromLatin1(names[type]);
    return QStringLiteral("type 0x%1").arg(type, 0, 16);
}

QString UserStoreFile()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) // relative values are to be ignored
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Holvenor/Tessarine.reg"));
}

QString MachineStoreFile()
{
    QString base;
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // The first absolute entry wins and relative ones are passed over: "conf:/a:/b" gives /a.
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isRelativePath(dir)) {
            base = dir;
            break;
        }
    }
    if (base.isEmpty())
        base = QStringLiteral("/etc/xdg");
    return QDir::cleanPath(base + QStringLiteral("/Holvenor/Tessarine.reg"));
}

Store Store::Load(const QString &fileName)
{
    Store store;
    FileState state = FileState::Read;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        state = FileState::Missing;
    } else if (!info.isFile() || info.size() > MaxFileBytes) {
        state = FileState::Unreadable;
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            state = FileState::Unreadable;
        } else {
            const QByteArray bytes = file.readAll();
            // readAll returns whatever it got before an error, so the error has to be checked
            // separately; otherwise a partly read file would count as complete and a later Save
            // would drop the rest.
            if (file.error() != QFileDevice::NoError)
                state = FileState::Unreadable;
            else
                store = Parse(Decode(bytes)); // counts the lines it skips
        }
    }
    // Set last, because assigning the result of Parse replaces the whole store, these fields
    // included.
    store.fileName_ = fileName;
    store.state_ = state;
    return store;
}

bool Store::Save(QString *error, QString *keptAs)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (fileName_.isEmpty())
        return fail(QStringLiteral("No settings file is named."));
    // A missing file passes this test, as there is nothing to lose; Save then creates it.
    if (state_ == FileState::Unreadable)
        return fail(QStringLiteral("%1 could not be read, so it is not replaced.").arg(fileName_));
    const QString folder = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder %1 could not be created.").arg(folder));
    // The copy has to be made before the commit below, while the old content is still on disk. The
    // count of skipped lines stays above zero after a save, so keptBeside_ is what stops later
    // saves from copying again.
    if (state_ == FileState::Read && linesNotUnderstood_ > 0 && !keptBeside_) {
        const QString copy = KeepBeside();
        if (copy.isEmpty())
            return fail(QStringLiteral("%1 holds lines that could not be read, and no copy of it could be kept, so it is not replaced.")
                            .arg(fileName_));
        if (keptAs)
            *keptAs = copy;
        keptBeside_ = true; // once: what is written now is all understood
    }

    // QSaveFile never falls back to writing the file in place unless asked to.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        return fail(NotWritten(fileName_, file.errorString()));
    // Flushed by hand: Qt 6.4's commit ignores a write that fails while it flushes its buffer
    // (QTBUG-75077) and renames the truncated file over the old one.
    file.write(ToText().toUtf8());
    if (!file.flush()) {
        // Taken before the cancel and commit, which can put their own error in its place.
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit(); // drops the temporary file
        return fail(NotWritten(fileName_, why));
    }
    if (!file.commit())
        return fail(NotWritten(fileName_, file.errorString()));
    return true;
}

QString Store::KeepBeside() const
{
    constexpr int kAttempts = 100;
    const std::optional<QByteArray> bytes = ReadBytes(fileName_);
    if (!bytes)
        return {};
    // Tries NAME.bad, then NAME.bad.2 up to NAME.bad.100.
    for (int n = 1; n <= kAttempts; ++n) {
        const QString copy = fileName_ + QStringLiteral(".bad") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        const QFileInfo taken(copy);
        // exists() follows links and is false for a dangling one, so the link test is needed to
        // treat that name as taken.
        if (!taken.exists() && !taken.isSymLink()) {
            QFile file(copy);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue; // taken meanwhile, or the folder refuses: the next name says which
            if (file.write(*bytes) != bytes->size() || !file.flush()) {
                file.remove(); // a partial copy is no copy
                return {};
            }
            return copy;
        }
        // An unreadable candidate yields nothing, which never equals the bytes held here, so the
        // loop moves on to the next name.
        if (ReadBytes(copy) == bytes)
            return copy; // kept already, by an earlier look at the same file
    }
    return {};
}

Store::Key *Store::find(const QString &key)
{
    const auto it = keyIndex_.constFind(key.toCaseFolded());
    return it == keyIndex_.constEnd() ? nullptr : &keys_[*it];
}

const Store::Key *Store::find(const QString &key) const
{
    const auto it = keyIndex_.constFind(key.toCaseFolded());
    return it == keyIndex_.constEnd() ? nullptr : &keys_[*it];
}

// Finds the key or appends it with the spelling given. The reference points into keys_, so use it
// before another key is added.
Store::Key &Store::obtain(const QString &key)
{
    if (Key *k = find(key))
        return *k;
    QString folded = key.toCaseFolded();
    // The size before the append is the position the new key will get.
    keyIndex_.insert(folded, keys_.size());
    keys_.append(Key{key, {}, {}});
    // Registers the key and each parent: for a\b\c it adds a\b\c, a\b and a. Parents go into
    // existing_ only, so KeyExists finds them while find does not.
    for (;;) {
        existing_.insert(folded);
        const qsizetype cut = folded.lastIndexOf(u'\\');
        if (cut < 0)
            break;
        folded.truncate(cut);
    }
    return keys_.last();
}

bool Store::KeyExists(const QString &key) const { return existing_.contains(key.toCaseFolded()); }

void Store::CreateKey(const QString &key) { obtain(key); }

std::optional<Value> Store::Get(const QString &key, const QString &name) const
{
    const Key *k = find(key);
    if (!k)
        return std::nullopt;
    const auto it = k->index.constFind(name.toCaseFolded());
    if (it == k->index.constEnd())
        return std::nullopt;
    return k->entries.at(*it).value;
}

void Store::Set(const QString &key, const QString &name, const Value &value)
{
    Key &k = obtain(key);
    const QString folded = name.toCaseFolded();
    const auto it = k.index.constFind(folded);
    // Replaces type and data together, leaving the index valid because the entry does not move.
    if (it != k.index.constEnd()) {
        k.entries[*it].value = value;
        return;
    }
    k.index.insert(folded, k.entries.size());
    k.entries.append(Entry{name, value});
}

// Lists only keys with a section of their own, in the order they were added; parents known merely
// through a subkey are absent.
QStringList Store::Keys() const
{
    QStringList paths;
    for (const Key &k : keys_)
        paths += k.path;
    return paths;
}

// An empty list can mean a missing key, a parent without a section or a key without values;
// KeyExists tells the first from the others.
QStringList Store::ValueNames(const QString &key) const
{
    QStringList names;
    if (const Key *k = find(key)) {
        for (const Entry &e : k->entries)
            names += e.name;
    }
    return names;
}

} // namespace Registry
