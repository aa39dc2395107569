// A video turned into a video drawn in characters, as a video preset
// (.glwcfg) says: every frame goes through the picture to text conversion
// (the same table, zoom and height rules, so a frame converted alone by
// ConvImgVersASCII gives the same text), the text is drawn in the preset's
// font, each character in ConvCoul(brightness of its cell, Rendu) on the
// colour of the ramp's blank end, and the pictures are encoded into an AVI,
// MKV, MP4 or WebM file (by the output's name), with the source's sound.
// Output frame k shows the source frame shown at k / rate seconds, so the
// video keeps the source's duration at any rate.
//
// All in memory, on a small pipeline: one thread decodes, one per core
// converts and draws, the calling thread encodes in order and reports
// progress. The frames in flight are bounded by their bytes, so memory does
// not grow with the clip, nor with the cores when frames are large. The
// video is written to a temporary file beside the output, renamed over it
// at the end: a cancel or a failure leaves an older file of that name as
// it was.
#pragma once

#include "glw/video_preset.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glw {

struct AsciiVideoOptions {
    std::string codec;      // "": the preset's Codec; a FOURCC or a writer codec name
    double fps = 0;         // 0: the preset's ImagesParSeconde, else the source's
    bool fitSource = false; // the source's frame size, not the text grid x the cell
    bool noAudio = false;   // a silent video, whatever the preset's GarderSon
};

// After each frame written: frames done, frames expected (0 unknown).
// Answers true to cancel.
using AsciiVideoProgress = std::function<bool(int32_t done, int32_t total)>;
// The text of a frame as ConvImgVersASCII writes it (Windows-1252, CR LF
// after every line), for whoever wants to look; called on a worker thread
// with the frame's rank in the source, for each frame drawn (a frame that
// no output frame shows, at a lower rate than the source's, is not).
using AsciiFrameText = std::function<void(int64_t frame, const std::string& text)>;

// True when the video is complete; false when cancelled (no output then).
// Raises BasicError with a French message on failure. A file whose end is
// damaged or missing gives the frames that decode and a message saying so.
bool AsciiVideo(const std::string& sVideoIn, const std::string& sVideoOut,
                const VideoPreset& preset, const AsciiVideoOptions& options,
                const AsciiVideoProgress& progress, const AsciiFrameText& frameText = {});

// Where the one-frame preview is taken: at seconds plus share times the
// clip's duration (share ignored when the duration is unknown).
struct AsciiFramePosition {
    double seconds = 0;
    double share = 0;
};
// Asked after each source frame decoded on the way (frames decoded, frames
// expected, 0 unknown); answers true to stop.
using AsciiFrameStop = std::function<bool(int64_t decoded, int64_t expected)>;
// One frame of the video drawn in characters: 24-bit BGR rows, top first,
// stride bytes apart (empty when stopped).
struct AsciiVideoPicture {
    int32_t width = 0, height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bgr;
    int64_t frame = -1; // its rank in the source
    double seconds = 0; // when the source shows it
};

// The frame AsciiVideo would draw for the source frame shown at that
// position (the last one past the end; position 0 the first), drawn the
// same way at the video's own frame size (the text grid times the
// character cell, rounded up to even sizes), without writing anything.
// frameText receives its text. Raises BasicError with a French message as
// AsciiVideo does for the source and the preset.
AsciiVideoPicture AsciiVideoFrame(const std::string& sVideoIn, const VideoPreset& preset,
                                  const AsciiFramePosition& at, const AsciiFrameStop& stop = {},
                                  const AsciiFrameText& frameText = {});

// The preset used when none is named: video_cfg/Defaut.glwcfg beside the
// program, beside the engine, in the main program's folder (setting Chemin)
// or in the default installation folder; "" when there is none (then
// defaultVideoPreset(), equal to it, stands in).
std::string defaultVideoPresetFile();

// The writer's codec for a FOURCC of a preset ("MJPG" -> "mjpeg") or a
// codec name of the writer; "" when neither.
std::string videoCodecOfFourcc(const std::string& fourccOrName);

} // namespace glw
