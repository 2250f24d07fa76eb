/*
 * Translates the stored picture settings into typed options; a Deinterlace of 7 or a ToneMap of 2
 * falls back to Auto.
 */
#include "snapshot/PictureSettings.h"

#include "settings/Settings.h"

PictureOptions CurrentPictureOptions()
{
    PictureOptions options;
    switch (Settings.Deinterlace) {
    case 1: options.deinterlace = DeinterlaceMode::Always; break;
    case 2: options.deinterlace = DeinterlaceMode::Never; break;
    default: options.deinterlace = DeinterlaceMode::Auto; break;
    }
    options.toneMap = Settings.ToneMap == 1 ? ToneMapMode::Never : ToneMapMode::Auto;
    options.displayAspect = Settings.DisplayAspect;
    return options;
}
