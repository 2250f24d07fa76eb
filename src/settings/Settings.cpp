#include "settings/Settings.h"

TSettings Settings;

// Placeholder until the store is built: defaults only.
void LoadSettings()
{
    Settings.Language = "English";
    Settings.FirstStart = true;
    Settings.SaveMode = true;
    Settings.Extension = "jpg";
    Settings.SaveName = "snapshot";
    Settings.GeomX = 3;
    Settings.GeomY = 2;
}

void SaveSettings() {}
