#include "settings/Settings.h"

#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QtGlobal>
#include <limits>
#include <optional>

TSettings Settings;

namespace {

using Registry::Store;

const QString UserKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine");
const QString MachineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Holvenor\\Tessarine");
const QString OptionsKey = QStringLiteral("\\Options");

// An integer written in text: optional blanks, an optional sign, decimal digits, within 32 bits.
std::optional<qint32> ParseInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
        if (n > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<qint32>::max() || n < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(n);
}

// Reads the values of one key by the rules of their kind; a refused type throws.
class OptionsReader {
public:
    OptionsReader(const Store &store, const QString &key) : store_(store), key_(key) {}

    QString ReadText(const QString &name, const QString &fallback) const
    {
        const auto value = store_.Get(key_, name);
        if (!value)
            return fallback;
        if (value->type != Registry::RegSz && value->type != Registry::RegExpandSz)
            Refuse(name, value->type);
        return Registry::TextOf(*value);
    }

    qint32 ReadInteger(const QString &name, qint32 fallback) const
    {
        const auto value = store_.Get(key_, name);
        if (!value)
            return fallback;
        if (value->type == Registry::RegSz)
            return ParseInteger(Registry::TextOf(*value)).value_or(fallback);
        if (value->type == Registry::RegDword)
            return qint32(Registry::DwordOf(*value));
        Refuse(name, value->type);
    }

    bool ReadFlag(const QString &name, bool fallback) const
    {
        return ReadInteger(name, fallback ? 1 : 0) != 0;
    }

private:
    [[noreturn]] void Refuse(const QString &name, quint32 type) const
    {
        const QString text =
            QStringLiteral("The setting \"%1\" in %2 has a type that cannot be read (%3).")
                .arg(name, store_.FileName(), Registry::TypeName(type));
        throw SettingsError(text.toStdString());
    }

    const Store &store_;
    QString key_;
};

class OptionsWriter {
public:
    OptionsWriter(Store &store, const QString &key) : store_(store), key_(key)
    {
        store_.CreateKey(key_);
    }

    void WriteText(const QString &name, const QString &text)
    {
        store_.Set(key_, name, Registry::TextValue(text));
    }

    void WriteFlag(const QString &name, bool on)
    {
        WriteText(name, on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // A number the user keeps as text stays text.
    void WriteInteger(const QString &name, qint32 number)
    {
        const auto existing = store_.Get(key_, name);
        if (existing && existing->type == Registry::RegSz)
            WriteText(name, QString::number(number));
        else
            store_.Set(key_, name, Registry::DwordValue(quint32(number)));
    }

private:
    Store &store_;
    QString key_;
};

// The machine-wide default language, from the HKEY_LOCAL_MACHINE key of the machine-wide file.
// That file belongs to the administrator and cannot be fixed by the user, so anything but a
// readable text there means "English", without a message.
QString MachineLanguage()
{
    const QString fallback = QStringLiteral("English");
    const Store machine = Store::Load(Registry::MachineStoreFile());
    const auto value = machine.Get(MachineKey + OptionsKey, QStringLiteral("Language"));
    if (!value || (value->type != Registry::RegSz && value->type != Registry::RegExpandSz))
        return fallback;
    return Registry::TextOf(*value);
}

void WarnUnreadable(const Store &store)
{
    qWarning("Tessarine: the settings file %s cannot be read; defaults apply and it is left "
             "as it is.",
             qPrintable(store.FileName()));
}

// Where this run kept a settings file that held lines it could not read.
QString keptAs;

void WarnKept(const Store &store, const QString &copy)
{
    qWarning("Tessarine: the settings file %s holds lines that could not be read (%d); it is kept as %s.",
             qPrintable(store.FileName()), store.LinesNotUnderstood(), qPrintable(copy));
}

// Saves the store, saying where a file with lines that could not be read was kept (once).
bool SaveStore(Store &store, QString &error)
{
    QString copy;
    const bool saved = store.Save(&error, &copy);
    if (!copy.isEmpty() && copy != keptAs)
        WarnKept(store, copy);
    return saved;
}

} // namespace

void LoadSettings()
{
    const QString machineLanguage = MachineLanguage();

    // A file that cannot be read is left alone: writing the key into it would replace whatever
    // it holds.
    Store user = Store::Load(Registry::UserStoreFile());
    keptAs.clear();
    // What could not be read is kept as it was before anything replaces it, and the user told.
    if (user.State() == Store::FileState::Read && user.LinesNotUnderstood() > 0) {
        keptAs = user.KeepBeside();
        if (!keptAs.isEmpty())
            WarnKept(user, keptAs);
    }
    if (user.State() == Store::FileState::Unreadable) {
        WarnUnreadable(user);
    } else if (!user.KeyExists(UserKey)) {
        user.CreateKey(UserKey);
        QString error;
        if (!SaveStore(user, error))
            qWarning("Tessarine: %s", qPrintable(error));
    }

    const OptionsReader options(user, UserKey + OptionsKey);
    Settings.Language = options.ReadText(QStringLiteral("Language"), machineLanguage);
    Settings.FirstStart = options.ReadFlag(QStringLiteral("FirstStart"), true);
    Settings.SaveMode = options.ReadFlag(QStringLiteral("SaveMode"), true);
    Settings.Extension = options.ReadText(QStringLiteral("Extension"), QStringLiteral("jpg"));

    // Created at every start, even when Path points elsewhere; a failure shows only as the
    // folder's absence.
    QString profile = QDir::homePath();
    if (!profile.endsWith(u'/'))
        profile += u'/';
    Settings.DefaultPath = profile + QStringLiteral("Pictures/Tessarine/");
    QDir().mkpath(Settings.DefaultPath);

    Settings.Path = options.ReadText(QStringLiteral("Path"), Settings.DefaultPath);
    Settings.SaveName = options.ReadText(QStringLiteral("SaveName"), QStringLiteral("snapshot"));
    Settings.NeedEdit = options.ReadFlag(QStringLiteral("NeedEdit"), false);
    Settings.FlipVert = options.ReadFlag(QStringLiteral("FlipVert"), false);
    Settings.FlipHor = options.ReadFlag(QStringLiteral("FlipHor"), false);
    Settings.Geometry = options.ReadInteger(QStringLiteral("Geometry"), 0);
    Settings.GeomX = options.ReadInteger(QStringLiteral("GeomX"), 3);
    Settings.GeomY = options.ReadInteger(QStringLiteral("GeomY"), 2);
    Settings.UseSkin = options.ReadFlag(QStringLiteral("UseSkin"), false);
    // Added after the first thirteen: a file written before them reads as the defaults.
    Settings.Deinterlace = options.ReadInteger(QStringLiteral("Deinterlace"), 0);
    Settings.DisplayAspect = options.ReadFlag(QStringLiteral("DisplayAspect"), true);
    Settings.ToneMap = options.ReadInteger(QStringLiteral("ToneMap"), 0);
    Settings.HighBitDepth = options.ReadFlag(QStringLiteral("HighBitDepth"), false);
    Settings.CropBars = options.ReadInteger(QStringLiteral("CropBars"), 0);
    Settings.NameTemplate = options.ReadText(QStringLiteral("NameTemplate"), QString());
    Settings.SubtitleLanguages = options.ReadText(QStringLiteral("SubtitleLanguages"), QString());
    Settings.SubtitlesInSnapshots = options.ReadFlag(QStringLiteral("SubtitlesInSnapshots"), true);
    Settings.Quality = options.ReadInteger(QStringLiteral("Quality"), 90);
    Settings.EmbedSource = options.ReadFlag(QStringLiteral("EmbedSource"), true);
}

void SaveSettings()
{
    // Read again rather than kept from the start, so that keys and values this program does not
    // own, and any written meanwhile, are carried over; only the 23 values change.
    Store user = Store::Load(Registry::UserStoreFile());
    if (user.State() == Store::FileState::Unreadable) {
        WarnUnreadable(user);
        return;
    }

    OptionsWriter options(user, UserKey + OptionsKey);
    options.WriteText(QStringLiteral("Language"), Settings.Language);
    options.WriteFlag(QStringLiteral("FirstStart"), Settings.FirstStart);
    options.WriteFlag(QStringLiteral("SaveMode"), Settings.SaveMode);
    options.WriteText(QStringLiteral("Extension"), Settings.Extension);
    options.WriteText(QStringLiteral("Path"), Settings.Path);
    options.WriteText(QStringLiteral("SaveName"), Settings.SaveName);
    options.WriteFlag(QStringLiteral("NeedEdit"), Settings.NeedEdit);
    options.WriteFlag(QStringLiteral("FlipVert"), Settings.FlipVert);
    options.WriteFlag(QStringLiteral("FlipHor"), Settings.FlipHor);
    options.WriteInteger(QStringLiteral("Geometry"), Settings.Geometry);
    options.WriteInteger(QStringLiteral("GeomX"), Settings.GeomX);
    options.WriteInteger(QStringLiteral("GeomY"), Settings.GeomY);
    options.WriteFlag(QStringLiteral("UseSkin"), Settings.UseSkin);
    options.WriteInteger(QStringLiteral("Deinterlace"), Settings.Deinterlace);
    options.WriteFlag(QStringLiteral("DisplayAspect"), Settings.DisplayAspect);
    options.WriteInteger(QStringLiteral("ToneMap"), Settings.ToneMap);
    options.WriteFlag(QStringLiteral("HighBitDepth"), Settings.HighBitDepth);
    options.WriteInteger(QStringLiteral("CropBars"), Settings.CropBars);
    options.WriteText(QStringLiteral("NameTemplate"), Settings.NameTemplate);
    options.WriteText(QStringLiteral("SubtitleLanguages"), Settings.SubtitleLanguages);
    options.WriteFlag(QStringLiteral("SubtitlesInSnapshots"), Settings.SubtitlesInSnapshots);
    options.WriteInteger(QStringLiteral("Quality"), Settings.Quality);
    options.WriteFlag(QStringLiteral("EmbedSource"), Settings.EmbedSource);

    // The stored settings stay as they were when this fails; closing goes on.
    QString error;
    if (!SaveStore(user, error))
        qWarning("Tessarine: the settings could not be saved. %s", qPrintable(error));
}

QString SettingsFileKeptAs()
{
    return keptAs;
}
