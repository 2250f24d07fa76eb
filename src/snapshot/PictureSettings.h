#pragma once
#include "platform/video/picture/PictureOptions.h"

// How frames are to be prepared, as the settings record says now (read at every use, like the
// geometry and flips). Values outside their range mean the default.
PictureOptions CurrentPictureOptions();
