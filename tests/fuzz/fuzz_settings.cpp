// The settings file as the program reads it at start: any bytes in the per-user file.
// Checks beyond "no crash": the file text the store writes reads back to the same text, and
// whatever settings were accepted survive a save and a second load unchanged.
#include "FuzzSupport.h"
#include "platform/registry/RegistryStore.h"
#include "settings/Settings.h"

namespace {

// The first value that differs, or null.
const char *Differs(const TSettings &a, const TSettings &b)
{
#define TESSARINE_SAME(field) \
    if (!(a.field == b.field)) \
        return #field;
    TESSARINE_SAME(Language) TESSARINE_SAME(FirstStart) TESSARINE_SAME(SaveMode) TESSARINE_SAME(Extension)
    TESSARINE_SAME(Path) TESSARINE_SAME(SaveName) TESSARINE_SAME(NeedEdit) TESSARINE_SAME(FlipVert)
    TESSARINE_SAME(FlipHor) TESSARINE_SAME(Geometry) TESSARINE_SAME(GeomX) TESSARINE_SAME(GeomY)
    TESSARINE_SAME(UseSkin)
#undef TESSARINE_SAME
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitQt();
    const QString root = fuzz::Scratch();
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + "/xdg").toUtf8());
    QDir().mkpath(root + "/config/Holvenor");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = Registry::UserStoreFile();
    fuzz::WriteFile(file, data, size);

    const Registry::Store store = Registry::Store::Load(file);
    const QString text = store.ToText();
    if (Registry::Store::Parse(text).ToText() != text)
        fuzz::Broken("the store's own text reads back differently");

    try {
        LoadSettings();
    } catch (const SettingsError &) {
        return 0; // refused with a message: the file is left as it was
    }
    const TSettings first = Settings;
    SaveSettings();
    try {
        LoadSettings();
    } catch (const SettingsError &) {
        fuzz::Broken("saved settings are refused on the next start");
    }
    if (const char *field = Differs(first, Settings)) {
        std::fprintf(stderr, "fuzz: %s differs\n", field);
        fuzz::Broken("settings change across a save and a load");
    }
    return 0;
}
