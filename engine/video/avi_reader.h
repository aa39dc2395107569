// Reads the first video stream of an AVI file through FFmpeg and gives its
// frames one by one as packed 24-bit DIBs, the form Avi2Bmp writes.
#pragma once

#include "av_support.h"
#include "video_module.h"

#include <string>
#include <vector>

namespace glw {

class AviReader {
public:
    AviReader() = default;
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;
    ~AviReader();

    // Opens the file and finds its first video stream: 0 or an AVI error code.
    int32_t open(const std::string& path, glw_video_stream& stream);
    // 0, or AVIERR_NOCOMPRESSOR when no decoder takes the stream.
    int32_t openDecoder();
    // The next frame of the stream's range as a packed DIB, valid until the
    // next call; *dib null after the last one. 0 or an AVI error code.
    int32_t next(const uint8_t** dib, size_t* size, int64_t* index);

private:
    // The next decoded frame of the range, in frame_; false at the end.
    bool decode(int64_t& index);
    bool toBitmap();

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    av::CodecContextPtr codec_;
    av::PacketPtr packet_;
    av::FramePtr frame_;
    av::Converter converter_;
    glw_video_stream described_{};
    int64_t guess_ = 0;
    bool flushed_ = false;
    // Taken at the first decoded frame: a header alone, which a few bytes
    // can forge, never makes the frame's memory.
    std::vector<uint8_t> packed_;
};

} // namespace glw
