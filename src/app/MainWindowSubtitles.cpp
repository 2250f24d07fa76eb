// Subtitles in the window: the Subtitles menu, the track shown when a video opens, loading a
// track off the UI thread, files picked or dropped, and what the status panel says about them.
#include "app/MainWindow.h"

#include "platform/shell/BackgroundJob.h"
#include "lang/LangChanger.h"
#include "platform/controls/OpenDialog.h"
#include "platform/video/picture/subtitles/SubtitleCatalog.h"
#include "platform/video/picture/subtitles/SubtitleFiles.h"
#include "platform/video/picture/subtitles/SubtitleRenderer.h"
#include "platform/video/playback/VideoGraph.h"
#include "settings/Settings.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>

// What a load hands back to the UI thread.
struct SubtitleLoad {
    // Read afresh when a video opens, copied from the window's catalog when a track is picked. Its
    // video name is what SubtitlesLoaded compares to drop a load whose file is no longer the open
    // one.
    SubtitleCatalog catalog;
    SubtitleChoice choice;
    std::shared_ptr<const SubtitleTrack> track;
    std::shared_ptr<SubtitleRenderer> ahead, shown;
    QString error, detail; // error: a message key; empty when the track was read
};

namespace {

// Reads the track chosen and sets up a renderer for each thread that draws it (fontconfig's
// set-up takes a while, so not on the UI thread).
SubtitleLoad LoadTrack(SubtitleLoad load, const BackgroundJob::StopFlag &stop)
{
    // With nothing chosen, track stays null and error stays empty, which SubtitlesLoaded takes as
    // "no lines, nothing to report", while the catalog still reaches the menu.
    if (load.choice.kind == SubtitleChoice::Kind::None)
        return load;
    load.track = SubtitleTrack::Load(load.catalog, load.choice, load.error, load.detail, &stop);
    if (load.track) {
        load.ahead = std::make_shared<SubtitleRenderer>(load.track);
        load.shown = std::make_shared<SubtitleRenderer>(load.track);
    }
    return load;
}

} // namespace

void TForm_Tessarine::buildSubtitles()
{
    Subtitles1 = new QMenu(QStringLiteral("Subtitles"), this);
    Subtitles1->setObjectName(QStringLiteral("Subtitles1"));
    Subtitles1->menuAction()->setObjectName(QStringLiteral("Subtitles1"));
    // With no entry after Tools1 nextTopLevel gives null, and insertMenu then appends the menu at
    // the end of the bar.
    menuBar()->insertMenu(nextTopLevel(Tools1), Subtitles1);
    SubtitlesOff1 = new QAction(QStringLiteral("Off"), this);
    SubtitlesOff1->setObjectName(QStringLiteral("SubtitlesOff1"));
    SubtitlesOff1->setCheckable(true);
    SubtitlesOff1->setChecked(true);
    LoadSubtitles1 = new QAction(QStringLiteral("Load subtitle file..."), this);
    LoadSubtitles1->setObjectName(QStringLiteral("LoadSubtitles1"));
    OpenSubtitleDialog1 = new OpenDialog(this);
    OpenSubtitleDialog1->setObjectName(QStringLiteral("OpenSubtitleDialog1"));
    OpenSubtitleDialog1->Filter =
        QStringLiteral("Subtitle files (SRT;ASS;SSA;VTT;IDX)|*.srt;*.ass;*.ssa;*.vtt;*.idx|All files (*.*)|*.*");
    subtitleLoad_ = std::make_unique<BackgroundJob>(this);
    subtitleCatalog_ = std::make_unique<SubtitleCatalog>();
    connect(SubtitlesOff1, &QAction::triggered, this, [this] { ChooseSubtitles(SubtitleChoice()); });
    connect(LoadSubtitles1, &QAction::triggered, this, &TForm_Tessarine::LoadSubtitles1Click);
    // Rebuilt whenever it opens, so the names of languages follow the language chosen.
    connect(Subtitles1, &QMenu::aboutToShow, this, &TForm_Tessarine::FillSubtitlesMenu);
    FillSubtitlesMenu();
}

QAction *TForm_Tessarine::nextTopLevel(QMenu *menu) const
{
    const QList<QAction *> top = menuBar()->actions();
    const qsizetype at = top.indexOf(menu->menuAction());
    // With three entries and the menu at index 1 this gives the entry at 2. The last entry, or a
    // menu not in the bar (index -1), gives null.
    return at >= 0 && at + 1 < top.size() ? top.at(at + 1) : nullptr;
}

// Falls back from the translated language name to the raw language code, then to a number counted
// from 1: stream number 0 with no language reads "Track 1". A title follows in brackets whichever
// was used.
QString TForm_Tessarine::SubtitleStreamCaption(const SubtitleStream &stream) const
{
    QString name;
    const QLocale::Language language =
        stream.language.isEmpty() ? QLocale::AnyLanguage : QLocale::codeToLanguage(stream.language, QLocale::AnyLanguageCode);
    if (language != QLocale::AnyLanguage && language != QLocale::C)
        name = LangChanger1->TranslateMessage(QLocale::languageToString(language));
    else if (!stream.language.isEmpty())
        name = stream.language;
    else
        name = LangChanger1->TranslateMessage("Track") + " " + QString::number(stream.number + 1);
    if (!stream.title.isEmpty())
        name += " (" + stream.title + ")";
    // A caption's "&" would mark a shortcut letter.
    return name.replace('&', QLatin1String("&&"));
}

void TForm_Tessarine::FillSubtitlesMenu()
{
    // The items belong to the menu, so clear() would delete them too. Deleting them here and
    // emptying the list first leaves no dangling pointers in subtitleItems_.
    for (QAction *item : subtitleItems_) {
        Subtitles1->removeAction(item);
        delete item;
    }
    subtitleItems_.clear();
    // Off and Load are owned by the window, so clear() only takes them out and they can be added
    // again below; the separator belongs to the menu and is deleted.
    Subtitles1->clear();
    delete subtitleGroup_;
    auto *group = subtitleGroup_ = new QActionGroup(Subtitles1);
    group->addAction(SubtitlesOff1);
    Subtitles1->addAction(SubtitlesOff1);
    // The ticks come from subtitleChoice_, which changes only once a track has loaded. An item
    // clicked whose load failed is therefore unticked again at the next rebuild.
    SubtitlesOff1->setChecked(subtitleChoice_.kind == SubtitleChoice::Kind::None);
    auto add = [&](const QString &caption, const SubtitleChoice &choice) {
        QAction *item = new QAction(caption, Subtitles1);
        item->setCheckable(true);
        item->setChecked(choice == subtitleChoice_);
        group->addAction(item);
        Subtitles1->addAction(item);
        subtitleItems_.append(item);
        // The choice is captured by value, since the reference passed to add is gone by the time
        // the item is clicked.
        connect(item, &QAction::triggered, this, [this, choice] { ChooseSubtitles(choice); });
    };
    if (VideoOpened && !MediaPlayerMode) {
        for (const SubtitleStream &stream : subtitleCatalog_->streams)
            add(SubtitleStreamCaption(stream), {SubtitleChoice::Kind::Stream, stream.stream, {}});
        for (const SubtitleFile &file : subtitleCatalog_->files)
            add(QFileInfo(file.path).fileName().replace('&', QLatin1String("&&")),
                {SubtitleChoice::Kind::File, -1, file.path});
    }
    Subtitles1->addSeparator();
    Subtitles1->addAction(LoadSubtitles1);
    LoadSubtitles1->setEnabled(VideoOpened && !MediaPlayerMode);
}

void TForm_Tessarine::StartSubtitles(const QString &video)
{
    // The lines of the video before go at once; the new video's catalog comes when it is read.
    DShow->SetSubtitles(nullptr, nullptr);
    subtitleTrack_.reset();
    subtitleChoice_ = SubtitleChoice();
    *subtitleCatalog_ = SubtitleCatalog();
    // Set before the catalog is read, so that a file picked in the meantime carries the right
    // video name and its load is accepted by SubtitlesLoaded.
    subtitleCatalog_->video = video;
    subtitlesDrawn_ = false;
    if (MediaPlayerMode) {
        // A load started for the video before has no use here, as the fallback player shows no
        // tracks from the catalog.
        subtitleLoad_->Stop();
        return;
    }
    // Copied here so that the job works on its own values and never reads Settings off the UI
    // thread.
    const QString languages = Settings.SubtitleLanguages;
    subtitleLoad_->Start<SubtitleLoad>(
        [video, languages](const BackgroundJob::StopFlag &stop) {
            SubtitleLoad load;
            load.catalog = ReadSubtitleCatalog(video);
            load.choice = PreferredSubtitles(load.catalog, languages);
            return LoadTrack(std::move(load), stop);
        },
        [this](SubtitleLoad load) { SubtitlesLoaded(std::move(load), true); });
}

void TForm_Tessarine::ChooseSubtitles(const SubtitleChoice &choice)
{
    if (!VideoOpened || MediaPlayerMode)
        return;
    // Switching off needs no load and takes effect at once. The job is stopped first, so a track
    // still being read does not bring lines back afterwards.
    if (choice.kind == SubtitleChoice::Kind::None) {
        subtitleLoad_->Stop();
        subtitleChoice_ = choice;
        subtitleTrack_.reset();
        DShow->SetSubtitles(nullptr, nullptr);
        RefreshSubtitledFrame();
        return;
    }
    SubtitleLoad load;
    // The job gets its own copy of the catalog, because LoadSubtitleFile may add to the window's
    // list while the load runs.
    load.catalog = *subtitleCatalog_;
    load.choice = choice;
    subtitleLoad_->Start<SubtitleLoad>(
        [load](const BackgroundJob::StopFlag &stop) { return LoadTrack(load, stop); },
        [this](SubtitleLoad done) { SubtitlesLoaded(std::move(done), false); });
}

// Takes over the result of a load. With opening set, the catalog read replaces the window's; after
// a pick the catalog stays as it is and only the track changes.
void TForm_Tessarine::SubtitlesLoaded(SubtitleLoad load, bool opening)
{
    if (load.catalog.video != OpenImageEnDialog1->FileName)
        return;
    if (opening) {
        // A file picked before the catalog came stays in the menu.
        for (const SubtitleFile &file : subtitleCatalog_->files)
            if (std::none_of(load.catalog.files.begin(), load.catalog.files.end(),
                             [&](const SubtitleFile &f) { return f.path == file.path; }))
                load.catalog.files.push_back(file);
        *subtitleCatalog_ = load.catalog;
    }
    if (!load.track) {
        // Bad subtitles never stop the video: it plays on with the lines it had, or none.
        if (!load.error.isEmpty())
            ShowStatusReport(load.error.toUtf8().constData(), load.detail);
        return;
    }
    // Choice, track and renderers change together, and only after a successful read, so the menu's
    // tick matches the lines drawn.
    subtitleChoice_ = load.choice;
    subtitleTrack_ = load.track;
    DShow->SetSubtitles(load.ahead, load.shown);
    // The status panel holds one message, so a guessed encoding is reported in preference to
    // dropped lines.
    if (!load.track->guessedEncoding().isEmpty())
        ShowStatusReport("The subtitles' encoding was taken to be", load.track->guessedEncoding());
    else if (load.track->droppedLines() > 0)
        ShowStatusReport("Subtitle lines too long to show were left out:", QString::number(load.track->droppedLines()));
    RefreshSubtitledFrame();
}

void TForm_Tessarine::RefreshSubtitledFrame()
{
    // A playing video shows the change with its next frame; a paused one is drawn again now.
    if (DShow->GraphCreated() && DShow->State() != VideoGraph::gsRunning)
        RefreshFrame();
}

void TForm_Tessarine::LoadSubtitles1Click()
{
    if (!VideoOpened || MediaPlayerMode)
        return;
    // Only an empty name is filled in with the video's path; a name the dialog already holds is
    // kept.
    if (OpenSubtitleDialog1->FileName.isEmpty())
        OpenSubtitleDialog1->FileName = OpenImageEnDialog1->FileName;
    if (OpenSubtitleDialog1->Execute(this))
        LoadSubtitleFile(OpenSubtitleDialog1->FileName);
}

void TForm_Tessarine::LoadSubtitleFile(const QString &path)
{
    if (!VideoOpened || MediaPlayerMode)
        return;
    // The file is listed before it is read, so it stays in the menu even if its load fails.
    // Picking the same path twice adds one entry.
    auto &files = subtitleCatalog_->files;
    if (std::none_of(files.begin(), files.end(), [&](const SubtitleFile &f) { return f.path == path; }))
        files.push_back({path, QString()});
    ChooseSubtitles({SubtitleChoice::Kind::File, -1, path});
}

// True means the file was accepted and its load requested, not that it could be read; a failure
// shows later in the status panel. A drop of several files is refused whole.
bool TForm_Tessarine::DropSubtitleFile(const QStringList &names)
{
    if (!VideoOpened || MediaPlayerMode || names.size() != 1 || !IsSubtitleFileName(names.first()))
        return false;
    // The name test looks at the name alone, so a folder called "a.srt" would pass it and is
    // turned away here. The absolute path lets a file dropped twice match its entry in the list.
    const QFileInfo file(names.first());
    if (file.isDir())
        return false;
    LoadSubtitleFile(file.absoluteFilePath());
    return true;
}
