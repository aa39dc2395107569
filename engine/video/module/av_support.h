// Small RAII owners for FFmpeg objects, the picture converter and the AVI
// error codes: what the video module's writer and reader share.
#pragma once

#include "video/avi_errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace glw::av {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct BufferPoolFree {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
};
using BufferPoolPtr = std::unique_ptr<AVBufferPool, BufferPoolFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Converts pictures between formats and sizes with swscale, in slices over
// the machine's cores; keeps its context while the formats stay the same.
// Pointers and strides describe pictures the caller owns (a negative stride
// walks a bottom-up picture); nothing is copied on the way in.
class Converter {
public:
    struct Picture {
        const uint8_t* data[4] = {};
        int linesize[4] = {};
        int width = 0, height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;

        // A decoded frame's planes, size and format.
        static Picture of(const AVFrame& frame);
        // Rows of 24-bit BGR, stride bytes apart.
        static Picture bgr(uint8_t* rows, int stride, int width, int height);
    };
    bool convert(const Picture& from, const Picture& to);

private:
    SwsPtr sws_;
    Picture from_, to_; // the formats and sizes sws_ was made for
    FramePtr src_{av_frame_alloc()}, dst_{av_frame_alloc()};
};

// A decoder for a stream, opened with the machine's cores and frames
// bounded to GLW_VIDEO_MAX_FRAME_PIXELS (also those the header did not
// announce); null when this machine has none that takes the stream.
// maxPixels: the largest frame the decoder may make (a stream may change
// its size on the way).
CodecContextPtr openDecoder(const AVStream* stream, int64_t maxPixels);
// The largest frame the file opened in format may declare.
int64_t backedFramePixels(AVFormatContext* format);
// avformat_find_stream_info, whose decoders may make no frame larger than
// the file backs: it decodes the first frames of each stream to learn them.
int findStreamInfo(AVFormatContext* format);

// Opens path for reading in one of the plain containers and picture formats
// (no playlist, no concatenation list, no numbered series of other files, no
// track fetched from another file) and reads its streams' descriptions:
// 0, kAviErrFileOpen (not a file FFmpeg reads) or kAviErrFileRead. *format
// is null on failure.
int32_t openInput(const std::string& path, AVFormatContext** format);

// Where a stream's time starts: its first timestamp, 0 when it has none.
int64_t startOf(const AVStream* stream);

// FFmpeg's own log stays quiet: the conversions report through their
// messages. Called once per conversion; cheap.
void quietLogs();

// A path as FFmpeg's file protocol must see it: names with ":" would
// otherwise be taken for another protocol.
std::string fileUrl(const std::string& path);

} // namespace glw::av
