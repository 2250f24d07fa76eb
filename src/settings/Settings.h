#pragma once
#include <QString>
#include <stdexcept>

// The user's options, read once while the main window is built and written once when it closes.
// Every reader takes the field it needs at the moment it needs it; there is no notification.
struct TSettings {
    QString Language;
    bool FirstStart = false;
    bool SaveMode = false;   // true: a save dialog asks for every name; false: running names
    QString Extension;       // format tag of automatic names, lower case after the Options dialog
    QString Path;            // output folder, ends in '/' when set by the Options dialog
    QString SaveName;
    bool NeedEdit = false;
    bool FlipVert = false;
    bool FlipHor = false;
    qint32 Geometry = 0;     // 0 As Is, 1 4:3, 2 16:9, 3 47:20, 4 GeomX:GeomY
    qint32 GeomX = 0;
    qint32 GeomY = 0;
    bool UseSkin = false;
    // How pictures are prepared: 0 Auto (flagged frames only), 1 Always, 2 Never.
    qint32 Deinterlace = 0;
    bool DisplayAspect = true;  // "As Is" means the display shape (sample aspect applied)
    qint32 ToneMap = 0;         // 0 Auto (PQ and HLG to SDR), 1 Never
    bool HighBitDepth = false;  // PNG and TIFF with 16 bits per channel from deep sources
    qint32 Quality = 0;         // 1..100 for JPEG, AVIF and JPEG XL; 100 lossless AVIF and JPEG XL
    bool EmbedSource = false;   // the video's name, the frame's time and index and the program in the file
    QString NameTemplate;       // automatic names from {video} {time} {frame} {n} {date}; empty: running names
    qint32 CropBars = 0;        // black bars: 0 Never cut off, 1 Auto (found in each video)
    QString SubtitleLanguages;  // subtitles shown when a video opens: the first of these languages ("ru,en")
    bool SubtitlesInSnapshots = true; // snapshots, the clipboard and the Edit window get the lines shown
    QString DefaultPath;     // computed: home folder + "Pictures/Tessarine/", never stored
};

// The one settings record of the process.
extern TSettings Settings;

// A stored value of a type the reading rules refuse. what() names the value and the file.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills every field from the per-user store (machine-wide Language as default) and creates
// DefaultPath on disk. Throws SettingsError for a value of a refused type.
void LoadSettings();
// The copy LoadSettings made of a settings file that held lines it could not read (defaults
// stand in for them; the next save replaces the file): NAME.bad beside it. Empty when the file
// was read whole.
QString SettingsFileKeptAs();
// Writes the 23 values to the per-user store, atomically.
void SaveSettings();
