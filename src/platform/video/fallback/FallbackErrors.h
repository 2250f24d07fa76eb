#pragma once

// Error numbers the fallback player reports through FallbackPlayer::Error(). 1 to 4 are
// QMediaPlayer::Error values passed on as they are; the rest are failures found before or
// around Qt Multimedia.
namespace FallbackError {
enum : int {
    None = 0,
    Resource = 1,     // QMediaPlayer::ResourceError
    Format = 2,       // QMediaPlayer::FormatError
    Network = 3,      // QMediaPlayer::NetworkError
    AccessDenied = 4, // QMediaPlayer::AccessDeniedError
    NoFileName = 101,
    FileNotFound = 102,
    NoVideo = 103,
    TimedOut = 104,
    NotAFile = 105, // a folder, a named pipe, a device
    NameNotUtf8 = 106, // the player takes names as URLs, which cannot carry bytes that are not UTF-8
};
} // namespace FallbackError
