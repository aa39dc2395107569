// Writes one video stream into an AVI file through FFmpeg, in the steps of
// the platform's AVI writing calls: open the file, describe the stream, make
// it compressed with the chosen options, set its format from the first
// bitmap, write frames at positions. Each step answers 0 or an AVI error code.
#pragma once

#include "audio_track.h"
#include "av_support.h"
#include "core/bitmap_header.h"
#include "jpeg_frames.h"
#include "video/compression.h"
#include "video_module.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glw {

// A bitmap lent to the writer: its information header as the engine
// decoded it, the information block as the file stores it (header, colour
// table or masks) and the pixel block.
struct DibView {
    core::BitmapInfoHeader header;
    std::span<const uint8_t> info, pixels;
};

// The codecs of the writer's list whose encoder this machine has, in the
// list's order; "raw" (full frames, no encoder needed) always comes first.
const glw_video_codec* availableCodecs(int32_t* count);

class AviWriter {
public:
    AviWriter() = default;
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;
    // Completes the file if it is not yet (Release).
    ~AviWriter();

    // The file, an AVI one or, by container ("avi", "matroska", "mp4",
    // "webm"), another.
    int32_t open(const std::string& path, const std::string& container = "avi");
    // Whether the container stores the writer's codec of that name: 1 yes,
    // 0 no, -1 this machine has no encoder for it.
    static int containerTakes(const std::string& container, const std::string& codec);
    // The stream description: size and rate from the first bitmap.
    int32_t createStream(int32_t width, int32_t height, int rate) {
        return createStream(width, height, AVRational{rate, 1});
    }
    // The same at a fractional rate (30000/1001, 25/2 ...).
    int32_t createStream(int32_t width, int32_t height, AVRational rate);
    int32_t makeCompressedStream(const CompressionOptions& options);
    // The sound of source carried along (audio_track.h), between
    // makeCompressedStream and setFormat: 0, GLW_VIDEO_NO_AUDIO or
    // GLW_VIDEO_AUDIO_UNREADABLE (the video goes on without sound).
    int32_t addAudioFrom(const std::string& source);
    // The first bitmap's format: the codec takes it or answers BADFORMAT.
    int32_t setFormat(const DibView& first);
    // One frame at a position (frame index position - 1); positions only
    // go forwards.
    int32_t write(int64_t position, const DibView& dib);
    // Frames drawn in characters are to come: codecs that have a 4:2:0
    // form (Motion JPEG, MPEG-4, H.264, VP9) are given frames in it. Between
    // makeCompressedStream and setFormat.
    void preferSubsampledChroma() { subsampled_ = true; }
    // After setFormat: 1 when the encoder takes 4:2:0 planes of full range
    // (Motion JPEG), 0 of video range, -1 when it takes no such planes.
    int yuvRange() const;
    // One frame of 4:2:0 planes at the stream's size (Y, then U and V at
    // half the width and height), rows strides[i] bytes apart; positions as
    // for write.
    int32_t writeYuv(int64_t position, const uint8_t* const planes[3], const int32_t strides[3]);
    // Flushes the codec, writes the index and closes the file. Answers the
    // first failure, if any.
    int32_t release();

private:
    int32_t writeRaw(int64_t index, const DibView& dib);
    // frame_ made ready for the next picture: a buffer of the pool, the
    // encoder's format and size.
    int32_t takeFrame();
    int32_t encode(AVFrame* frame);
    // A frame's bytes, a key frame at index, into the file; interleaved
    // with the sound by the muxer, or written as they come.
    int32_t writePacket(int64_t index, std::span<const uint8_t> bytes, bool interleaved);
    // The sound up to the time of that many frames.
    int32_t writeAudioUntil(int64_t frames);
    int32_t convertInto(const DibView& dib, uint8_t* const dst[4], const int dstStride[4]);

    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    av::CodecContextPtr codec_;
    const AVCodec* encoder_ = nullptr;
    CompressionOptions options_;
    av::FramePtr frame_;
    av::BufferPoolPtr pool_;
    av::PacketPtr packet_;
    av::Converter converter_;
    std::vector<uint8_t> rawBuffer_;
    int32_t width_ = 0, height_ = 0;
    AVRational rate_{24, 1}; // frames per second
    bool raw_ = false;
    // Raw frames: the stream's DIB format, and whether the first bitmap's
    // pixel block can be stored as it stands.
    int rawBitCount_ = 24;
    AVPixelFormat rawPixelFormat_ = AV_PIX_FMT_BGR24;
    core::BitmapInfoHeader firstHeader_;
    bool headerWritten_ = false;
    bool released_ = false;
    bool subsampled_ = false;
    std::unique_ptr<AudioTrack> audio_;
    // Motion JPEG at a fixed quantiser from 4:2:0 planes: libjpeg's frames.
    std::unique_ptr<JpegFrames> jpeg_;
    int64_t lastIndex_ = -1;
};

} // namespace glw
