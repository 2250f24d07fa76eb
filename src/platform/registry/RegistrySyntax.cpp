// The text form of a Store: the syntax of registry export files, read leniently and written
// the way the registry editor writes it.
#include "platform/registry/RegistryStore.h"

#include <QStringView>

namespace Registry {
namespace {

const QString Header = QStringLiteral("Windows Registry Editor Version 5.00");
constexpr qsizetype MaxLineWidth = 80; // hex lists wrap like the registry editor's

bool IsSpace(QChar c) { return c == u' ' || c == u'\t'; }

QStringView TrimmedRight(QStringView s)
{
    while (!s.isEmpty() && (IsSpace(s.back()) || s.back() == u'\r'))
        s.chop(1);
    return s;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One to eight hex digits, nothing else.
std::optional<quint32> ParseHex32(QStringView s)
{
    if (s.isEmpty() || s.size() > 8)
        return std::nullopt;
    quint32 n = 0;
    for (QChar c : s) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = (n << 4) | quint32(d);
    }
    return n;
}

bool ValidKeyPath(QStringView path)
{
    static const QStringList roots = {
        QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_CURRENT_USER"),
        QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_USERS"),
        QStringLiteral("HKEY_CURRENT_CONFIG")};
    if (path.isEmpty() || path.startsWith(u'\\') || path.endsWith(u'\\') || path.contains(u"\\\\"))
        return false;
    const qsizetype cut = path.indexOf(u'\\');
    const QStringView root = cut < 0 ? path : path.left(cut);
    for (const QString &r : roots) {
        if (root.compare(r, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A quoted text starting at s[pos]; pos ends just past the closing quote. \\ and \" are the
// escapes; a backslash before anything else stands for itself, as in hand-written paths.
std::optional<QString> ParseQuoted(QStringView s, qsizetype &pos)
{
    if (pos >= s.size() || s[pos] != u'"')
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        if (c == u'\\') {
            if (i + 1 >= s.size())
                return std::nullopt;
            const QChar next = s[i + 1];
            if (next == u'\\' || next == u'"') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return std::nullopt; // unterminated
}

// "01,ab,ff" with optional spaces and one optional trailing comma; an empty list is empty data.
std::optional<QByteArray> ParseHexList(QStringView s)
{
    QByteArray bytes;
    bytes.reserve(s.size() / 3 + 1);
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipSpace = [&] {
        while (i < n && IsSpace(s[i]))
            ++i;
    };
    skipSpace();
    if (i == n)
        return bytes;
    for (;;) {
        skipSpace();
        int value = 0;
        int digits = 0;
        while (i < n && digits < 3 && HexDigit(s[i]) >= 0) {
            value = value * 16 + HexDigit(s[i]);
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 2)
            return std::nullopt;
        bytes.append(char(value));
        skipSpace();
        if (i == n)
            return bytes;
        if (s[i] != u',')
            return std::nullopt;
        ++i;
        skipSpace();
        if (i == n)
            return bytes; // trailing comma
    }
}

struct ParsedValue {
    QString name;
    Value value;
};

// The data after '=' of a value line, already joined with its continuation lines.
std::optional<Value> ParseData(QStringView data)
{
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        const auto text = ParseQuoted(data, pos);
        if (!text || !data.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return TextValue(*text, RegSz);
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const auto n = ParseHex32(data.mid(6).trimmed());
        if (!n)
            return std::nullopt;
        return DwordValue(*n);
    }
    quint32 type = RegBinary;
    QStringView list;
    if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        list = data.mid(4);
    } else if (data.startsWith(u"hex(", Qt::CaseInsensitive)) {
        const qsizetype close = data.indexOf(u')');
        if (close < 0 || close + 1 >= data.size() || data[close + 1] != u':')
            return std::nullopt;
        const auto t = ParseHex32(data.mid(4, close - 4));
        if (!t)
            return std::nullopt;
        type = *t;
        list = data.mid(close + 2);
    } else {
        return std::nullopt; // includes "=-", a deletion, which a store file cannot carry out
    }
    const auto bytes = ParseHexList(list);
    if (!bytes)
        return std::nullopt;
    return Value{type, *bytes};
}

QString Quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// The text a REG_SZ can be written as between quotes, when its bytes are exactly that text
// plus one closing NUL and the text fits on one line; otherwise it is written as hex(1).
std::optional<QString> PlainText(const QByteArray &data)
{
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0
        || data.at(data.size() - 2) != 0)
        return std::nullopt;
    // Taken as it stands: fromUtf16 would drop a leading U+FEFF as a byte-order mark.
    const QString text(reinterpret_cast<const QChar *>(data.constData()), data.size() / 2 - 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20)
            return std::nullopt; // NUL, line breaks and other controls would not survive a line
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt; // UTF-8 cannot carry a lone surrogate
        }
    }
    return text;
}

void AppendHexList(QString &out, QString line, const QByteArray &data)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        const uchar b = uchar(data.at(i));
        QString token;
        token += QChar(digits[b >> 4]);
        token += QChar(digits[b & 15]);
        if (!last)
            token += u',';
        // Room for the token, plus the continuation backslash when more follows.
        if (line.size() + token.size() + (last ? 0 : 1) > MaxLineWidth && line.size() > 2) {
            out += line;
            out += u"\\\n";
            line = QStringLiteral("  ");
        }
        line += token;
    }
    out += line;
    out += u'\n';
}

void AppendValue(QString &out, const QString &name, const Value &value)
{
    const QString prefix = (name.isEmpty() ? QStringLiteral("@") : Quoted(name)) + u'=';
    if (value.type == RegSz) {
        if (const auto text = PlainText(value.data)) {
            out += prefix + Quoted(*text) + u'\n';
            return;
        }
    }
    if (value.type == RegDword && value.data.size() == 4) {
        out += prefix + QStringLiteral("dword:%1\n").arg(DwordOf(value), 8, 16, QChar(u'0'));
        return;
    }
    const QString kind = value.type == RegBinary
                             ? QStringLiteral("hex:")
                             : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    AppendHexList(out, prefix + kind, value.data);
}

} // namespace

Store Store::Parse(const QString &text)
{
    Store store;
    const QStringView all(text);
    QString current; // path of the section being read; empty outside a valid one
    qsizetype pos = 0;
    // Lines end in LF, CR LF or a lone CR (old Mac editors); quoted texts never hold either.
    auto nextLine = [&](QStringView &line) {
        if (pos > all.size())
            return false;
        qsizetype end = pos;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        line = all.mid(pos, end - pos);
        pos = end + (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);
        return true;
    };
    auto skip = [&store] { ++store.linesNotUnderstood_; };

    QStringView raw;
    while (nextLine(raw)) {
        QStringView line = TrimmedRight(raw);
        while (!line.isEmpty() && IsSpace(line.front()))
            line = line.mid(1);
        if (line.isEmpty() || line.startsWith(u';') || line == Header || line == u"REGEDIT4")
            continue;

        if (line.startsWith(u'[')) {
            current.clear();
            const QStringView path = line.size() >= 2 && line.endsWith(u']') ? line.mid(1, line.size() - 2) : QStringView();
            if (ValidKeyPath(path)) { // "[-...]", a deletion, is no valid path
                current = path.toString();
                store.CreateKey(current);
            } else {
                skip();
            }
            continue;
        }

        QString name;
        qsizetype at = 0;
        if (line.startsWith(u'@')) {
            at = 1;
        } else if (line.startsWith(u'"')) {
            const auto quoted = ParseQuoted(line, at);
            if (!quoted) {
                skip();
                continue;
            }
            name = *quoted;
        } else {
            skip();
            continue;
        }
        while (at < line.size() && IsSpace(line[at]))
            ++at;
        if (at >= line.size() || line[at] != u'=') {
            skip();
            continue;
        }
        ++at;
        while (at < line.size() && IsSpace(line[at]))
            ++at;

        QStringView data = line.mid(at);
        QString joined;
        if (data.startsWith(u"hex", Qt::CaseInsensitive) && data.endsWith(u'\\')) {
            joined = data.chopped(1).toString();
            QStringView more;
            while (nextLine(more)) {
                QStringView part = TrimmedRight(more).trimmed();
                const bool again = part.endsWith(u'\\');
                joined += again ? part.chopped(1) : part;
                if (!again)
                    break;
            }
            data = joined;
        }

        const auto value = ParseData(data);
        if (value && !current.isEmpty())
            store.Set(current, name, *value);
        else
            skip();
    }
    return store;
}

QString Store::ToText() const
{
    QString out = Header + QStringLiteral("\n\n");
    for (const Key &key : keys_) {
        out += u'[';
        out += key.path;
        out += QStringLiteral("]\n");
        for (const Entry &entry : key.entries)
            AppendValue(out, entry.name, entry.value);
        out += u'\n';
    }
    return out;
}

} // namespace Registry
