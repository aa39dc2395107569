// Reads the first video stream of an AVI file through FFmpeg and gives its
// frames one by one as packed 24-bit DIBs, the form Avi2Bmp writes, each with
// its position in the stream as a player shows it.
//
// An AVI file has no presentation times: chunk i of a video stream is the
// frame shown at position i (dropped frames are empty chunks), while the
// chunks of a codec with B-frames are stored in decoding order. The decoder
// gives pictures back in display order, so the k-th picture out is shown at
// the k-th smallest position among the chunks sent to it. FFmpeg's own
// timestamps for such streams are shifted by the reorder delay and missing
// for the last pictures, which is why they are not used.
#pragma once

#include "av_support.h"
#include "video_module.h"

#include <set>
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
    // Sends the next non-empty chunk of the stream to the decoder; false
    // when the file has no more.
    bool sendNextChunk();
    // The display position of the picture just received in frame_; false
    // when it has none (the decoder gave more pictures than it was sent).
    bool positionOfFrame(int64_t& position);
    bool toBitmap();

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    av::CodecContextPtr codec_;
    av::PacketPtr packet_;
    av::FramePtr frame_;
    av::Converter converter_;
    glw_video_stream described_{};
    bool startKnown_ = false;
    // Positions of the chunks sent to the decoder whose picture has not come
    // out yet; the smallest is the next one shown.
    std::multiset<int64_t> pending_;
    int64_t nextPosition_ = 0; // for a chunk whose position the demuxer lost
    bool flushed_ = false;
    // Taken at the first decoded frame: a header alone, which a few bytes
    // can forge, never makes the frame's memory.
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> scratch_; // the converted picture, top row first
};

} // namespace glw
