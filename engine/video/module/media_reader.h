// Reads the first video stream of any file FFmpeg can demux and decode (AVI,
// MP4, MKV, WebM, GIF, a still picture ...) and gives its frames in the order
// they are shown, each converted to 24-bit BGR rows top first at the size of
// the first frame. Unlike AviReader, which serves Avi2Bmp and keeps to the
// AVI file's own frame range, nothing is left out: B-frames come out once
// the decoder has them in order, and what it still holds at the end is
// flushed.
#pragma once

#include "av_support.h"
#include "video_module.h"

#include <string>
#include <vector>

namespace glw {

class MediaReader {
public:
    MediaReader() = default;
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;
    ~MediaReader();

    // Opens the file, finds its first video stream and opens a decoder for
    // it: 0, or kAviErrFileOpen (not a file FFmpeg reads), kAviErrUnsupported
    // (no video stream), kAviErrNoCompressor (no decoder), kAviErrBadFormat
    // (no usable frame size).
    int32_t open(const std::string& path, glw_media_info& info);
    // Converts the next frame into bgr (info.width x info.height, rows
    // stride bytes apart): *got 1, or 0 after the last frame. 0 or an AVI
    // error code.
    int32_t next(uint8_t* bgr, int32_t stride, int32_t* got);
    // The same, with the time the frame is shown from, in seconds since the
    // first frame, and how long it is shown (0 unknown): the
    // decoder's timestamps, not the frame's rank, so that a variable rate
    // or frames the file skips keep their place in time.
    int32_t next(uint8_t* bgr, int32_t stride, int32_t* got, double* start, double* duration);
    // Packets that could not be read or decoded so far: a damaged or
    // truncated file.
    int32_t damaged() const { return damaged_; }

private:
    bool decode();

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    av::CodecContextPtr codec_;
    av::PacketPtr packet_;
    av::FramePtr frame_;
    av::Converter converter_;
    std::vector<uint8_t> scratch_; // roomy rows for a tight stride
    glw_media_info info_{};
    bool flushed_ = false;
    double lastStart_ = -1, lastDuration_ = 0;
    int64_t firstTs_ = AV_NOPTS_VALUE;
    int32_t damaged_ = 0;
};

} // namespace glw
