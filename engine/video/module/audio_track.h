// The sound of a source video carried into a video being written: its first
// audio stream, copied packet by packet when the output's container takes
// its codec, else decoded and encoded again in a codec the container takes
// (MP3, or PCM without an MP3 encoder, in AVI; AAC in MP4 and Matroska;
// Opus, or Vorbis, in WebM). Times keep their distance to the source
// video's start, which is the written video's start: sound and pictures
// stay in step, sound before the first picture is left out, sound that
// starts later is preceded by silence.
#pragma once

#include "av_support.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace glw {

class AudioTrack {
public:
    AudioTrack() = default;
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;
    ~AudioTrack();

    // Finds the source's sound and adds its stream to out, whose header is
    // not written yet: 0, GLW_VIDEO_NO_AUDIO (the source has none, or is
    // no file FFmpeg reads) or GLW_VIDEO_AUDIO_UNREADABLE (no decoder or
    // no encoder for it here).
    int32_t open(const std::string& source, AVFormatContext* out);
    // The sound up to seconds from the start (in the output's time), once
    // the header is written: 0 or an AVI error code. Packets the source
    // cannot give or decode are passed over.
    int32_t writeUntil(double seconds);
    // The rest of the sound, and what the decoder and encoder still hold.
    int32_t finish();
    // Whether the packets are copied as they stand.
    bool copied() const { return copy_; }

private:
    struct SwrFree {
        void operator()(SwrContext* s) const { swr_free(&s); }
    };
    struct FifoFree {
        void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
    };

    bool readPacket();
    int32_t writePacket(AVPacket* packet);
    int32_t handlePacket(AVPacket* packet);
    int32_t decoded(AVFrame* frame);
    int32_t drainFifo(bool all);
    int32_t encode(AVFrame* frame);

    AVFormatContext* in_ = nullptr;
    AVStream* source_ = nullptr;
    AVFormatContext* out_ = nullptr;
    AVStream* stream_ = nullptr;
    bool copy_ = false;
    int64_t origin_ = 0; // the source video's start, in the audio stream's time base
    av::PacketPtr pending_;
    bool havePending_ = false, ended_ = false, finished_ = false;
    av::CodecContextPtr decoder_, encoder_;
    std::unique_ptr<SwrContext, SwrFree> resampler_;
    std::unique_ptr<AVAudioFifo, FifoFree> fifo_;
    av::FramePtr decodedFrame_, chunk_;
    av::PacketPtr encoded_;
    bool placed_ = false; // the first decoded sound has been placed in time
    int64_t samplesOut_ = 0;
    int64_t skip_ = 0; // samples still to cut before the first picture
    int frameSize_ = 1024;
    bool aviShiftKnown_ = false;
    int64_t aviShift_ = 0; // in the encoder's time base
};

} // namespace glw
