// What an MPEG-2 video packet says about its picture, read from its headers alone (no decoding).
#pragma once

#include <cstdint>
#include <string>

struct Mpeg2Headers {
    // 'I', 'P' or 'B'; 0 when the packet holds no picture this reader can vouch for: none, more
    // than one, no slices, or headers cut short or out of range (a damaged packet).
    char type = 0;
    bool framePicture = false;     // a whole frame, not one field
    bool repeatFirstField = false; // pulldown: the decoder shows it longer
    bool gop = false;              // a group of pictures starts here
    bool closedGop = false;
    bool brokenLink = false;
    bool lowDelay = false;         // from the sequence extension, when the packet carries one
    // The sequence header and its extension as they stand (empty when the packet has none): a
    // change of size, rate or matrices mid-stream shows as a different string.
    std::string sequence;
};

// Reads the headers of one whole picture's packet. Pure; never reads outside [data, data+size).
Mpeg2Headers ReadMpeg2Headers(const uint8_t *data, int size);
