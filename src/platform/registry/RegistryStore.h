#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// A typed key/value store with the registry's rules, kept in a UTF-8 text file in the syntax of
// registry export files:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Holvenor\Tessarine\Options]
//   "Name"="text"                 REG_SZ; \\ and \" are the only escapes
//   "Name"=dword:0000000a         REG_DWORD
//   "Name"=hex(2):41,00,00,00     REG_EXPAND_SZ, UTF-16LE bytes
//   "Name"=hex:01,02              REG_BINARY
//   "Name"=hex(b):...             any other type by its number; long lists continue on the next
//   @="text"                      line after ",\"; @ names the key's default value
//
// Keys are backslash paths below a root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...); a key
// exists when it has a section or any key below it has one. Key paths and value names compare
// without regard to letter case. Every value keeps its type number and raw bytes, so types
// this program never interprets survive a load and save unchanged.
//
// Reading never fails: a missing file is an empty store; malformed lines (garbage, bad hex,
// unterminated quotes, values outside a valid section, deletion entries) are skipped. Lines end
// in LF, CR LF or CR. A file that exists but cannot be read (no permission, a folder or device,
// a read error, larger than 64 MiB) is "unreadable": the store is empty and Save refuses to
// replace that file, so its content is never lost to a run that could not see it. A file read
// with lines skipped is kept beside as NAME.bad when Save first replaces it, as the skipped
// lines would otherwise be gone.
//
// Blocking file I/O; one thread at a time per Store.
namespace Registry {

// Type numbers as the registry defines them.
constexpr quint32 RegNone = 0;
constexpr quint32 RegSz = 1;
constexpr quint32 RegExpandSz = 2;
constexpr quint32 RegBinary = 3;
constexpr quint32 RegDword = 4;
constexpr quint32 RegDwordBigEndian = 5;
constexpr quint32 RegLink = 6;
constexpr quint32 RegMultiSz = 7;
constexpr quint32 RegQword = 11;

struct Value {
    quint32 type = RegNone;
    // As the registry keeps them: texts UTF-16LE with their closing NUL, REG_DWORD four bytes
    // little-endian.
    QByteArray data;
    bool operator==(const Value &) const = default;
};

Value TextValue(const QString &text, quint32 type = RegSz);
Value DwordValue(quint32 number);
// The text of a REG_SZ or REG_EXPAND_SZ up to its first NUL; nothing is expanded.
QString TextOf(const Value &value);
// The number of a REG_DWORD; missing bytes count as 0, bytes past the fourth are ignored.
quint32 DwordOf(const Value &value);
// "REG_DWORD" for the types the registry names, "type 0x..." for others.
QString TypeName(quint32 type);

// The per-user file: $XDG_CONFIG_HOME/Holvenor/Tessarine.reg, $XDG_CONFIG_HOME defaulting to
// ~/.config. The machine-wide file, only ever read: Holvenor/Tessarine.reg in the first folder
// of $XDG_CONFIG_DIRS, defaulting to /etc/xdg.
QString UserStoreFile();
QString MachineStoreFile();

class Store {
public:
    enum class FileState { Missing, Read, Unreadable };

    Store() = default;
    // Reads fileName; never throws.
    static Store Load(const QString &fileName);
    // The store a file of this text holds, file name and state aside.
    static Store Parse(const QString &text);
    // The file text: header, then every key in order with its values in order.
    QString ToText() const;

    // Writes the whole store to FileName() under a temporary name in the same folder (created
    // when missing) and renames it over the file, so a failure or crash leaves the old file
    // whole. Refused for a store loaded from an unreadable file. A file with lines not
    // understood is first copied beside as NAME.bad (NAME.bad.2 ... when that is taken; never
    // replacing one), its name then in keptAs; the save is refused when no copy can be made.
    // On failure returns false with a sentence in error.
    bool Save(QString *error = nullptr, QString *keptAs = nullptr);

    QString FileName() const { return fileName_; }
    FileState State() const { return state_; }
    // Lines of the text read that were skipped as not understood (blank lines, comments and the
    // header do not count).
    int LinesNotUnderstood() const { return linesNotUnderstood_; }
    // Copies FileName() as it is on disk to NAME.bad, or NAME.bad.2 ... when that is taken by
    // another file (never replacing one); a copy there already with the same bytes is the copy.
    // Its name; empty when no copy could be made.
    QString KeepBeside() const;

    bool KeyExists(const QString &key) const;
    // Gives key a section of its own when it has none; its parents need none.
    void CreateKey(const QString &key);
    std::optional<Value> Get(const QString &key, const QString &name) const;
    // Creates the key when missing. An existing value keeps its place and the spelling of its name.
    void Set(const QString &key, const QString &name, const Value &value);

    QStringList Keys() const;
    QStringList ValueNames(const QString &key) const;

private:
    struct Entry {
        QString name;
        Value value;
    };
    struct Key {
        QString path;
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // folded name -> entries position
    };

    Key *find(const QString &key);
    const Key *find(const QString &key) const;
    Key &obtain(const QString &key);

    QString fileName_;
    FileState state_ = FileState::Missing;
    int linesNotUnderstood_ = 0;
    bool keptBeside_ = false;
    QList<Key> keys_;
    QHash<QString, qsizetype> keyIndex_; // folded path -> keys_ position
    QSet<QString> existing_;             // folded paths of every key and all of its parents
};

} // namespace Registry
