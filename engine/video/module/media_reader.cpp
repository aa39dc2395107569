#include "media_reader.h"

#include <cstring>
#include <new>

namespace glw {

namespace {

AVRational rateOf(const AVStream* s) {
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) return s->avg_frame_rate;
    if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0) return s->r_frame_rate;
    return AVRational{0, 0};
}

} // namespace

MediaReader::~MediaReader() {
    avformat_close_input(&format_);
}

int32_t MediaReader::open(const std::string& path, glw_media_info& info) {
    av::quietLogs();
    if (const int32_t opened = av::openInput(path, &format_)) return opened;
    const int best = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < format_->nb_streams && !stream_; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (best < 0 || int(i) == best))
            stream_ = format_->streams[i];
    if (!stream_) return av::kAviErrUnsupported;
    // The other streams' packets are dropped by the demuxer itself.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i] != stream_) format_->streams[i]->discard = AVDISCARD_ALL;

    codec_ = av::openDecoder(stream_, av::backedFramePixels(format_));
    if (!codec_) return av::kAviErrNoCompressor;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) throw std::bad_alloc();

    const int64_t w = stream_->codecpar->width, h = stream_->codecpar->height;
    if (w <= 0 || h <= 0 || w * h > GLW_VIDEO_MAX_FRAME_PIXELS) return av::kAviErrBadFormat;
    info_.width = static_cast<int32_t>(w);
    info_.height = static_cast<int32_t>(h);
    const AVRational rate = rateOf(stream_);
    info_.rateNum = rate.num;
    info_.rateDen = rate.den;
    if (stream_->nb_frames > 0) {
        info_.frames = stream_->nb_frames;
        info_.framesAnnounced = 1;
    } else if (rate.num > 0 && stream_->duration > 0) {
        info_.frames = av_rescale_q(stream_->duration, stream_->time_base, av_inv_q(rate));
    } else if (rate.num > 0 && format_->duration > 0) {
        info_.frames = av_rescale_q(format_->duration, AV_TIME_BASE_Q, av_inv_q(rate));
    }
    info = info_;
    return 0;
}

// The next frame the decoder gives, in the order frames are shown; false
// after the last one.
bool MediaReader::decode() {
    for (;;) {
        av_frame_unref(frame_.get());
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got == 0) return true;
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) {
            // A frame the decoder gave up on; the following ones may decode.
            ++damaged_;
            if (flushed_) return false;
        }
        if (flushed_) return false;
        bool sent = false;
        while (!sent) {
            const int read = av_read_frame(format_, packet_.get());
            if (read < 0) {
                // Anything but the end of the file is a file cut short or damaged.
                if (read != AVERROR_EOF) ++damaged_;
                break;
            }
            if (packet_->stream_index == stream_->index) {
                const int sentAnswer = avcodec_send_packet(codec_.get(), packet_.get());
                if (sentAnswer >= 0)
                    sent = true;
                else if (sentAnswer != AVERROR(EAGAIN))
                    ++damaged_;
            }
            av_packet_unref(packet_.get());
        }
        if (!sent) {
            // After the last packet, the frames the decoder still holds
            // (B-frames wait there for the frame they are shown before).
            flushed_ = true;
            if (avcodec_send_packet(codec_.get(), nullptr) < 0) return false;
        }
    }
}

int32_t MediaReader::next(uint8_t* bgr, int32_t stride, int32_t* got) {
    double start = 0, duration = 0;
    return next(bgr, stride, got, &start, &duration);
}

int32_t MediaReader::next(uint8_t* bgr, int32_t stride, int32_t* got, double* start,
                          double* duration) {
    *got = 0;
    if (!codec_) return av::kAviErrBadParam;
    // swscale's converters to 24 bits write whole groups of 8 or 16 pixels
    // per row: into rows just wide enough, the last pixels of a width such
    // as 50 would come out wrong. Such rows are converted into rows with
    // room to spare, then copied.
    const int64_t roomy = ((int64_t{info_.width} + 63) & ~int64_t{63}) * 3;
    const bool tight = stride < roomy;
    if (tight) scratch_.resize(static_cast<size_t>(roomy) * static_cast<size_t>(info_.height));
    while (decode()) {
        if (!converter_.convert(
                av::Converter::Picture::of(*frame_),
                tight ? av::Converter::Picture::bgr(scratch_.data(), static_cast<int>(roomy),
                                                    info_.width, info_.height)
                      : av::Converter::Picture::bgr(bgr, stride, info_.width, info_.height))) {
            ++damaged_;
            continue;
        }
        if (tight)
            for (int32_t y = 0; y < info_.height; ++y)
                std::memcpy(bgr + static_cast<size_t>(y) * static_cast<size_t>(stride),
                            scratch_.data() + static_cast<size_t>(y) * static_cast<size_t>(roomy),
                            static_cast<size_t>(info_.width) * 3);
        *got = 1;
        const double tick = av_q2d(stream_->time_base);
        const double perFrame =
            info_.rateNum > 0 && info_.rateDen > 0 ? double(info_.rateDen) / info_.rateNum : 0;
        const int64_t ts = frame_->best_effort_timestamp;
        // The first frame is shown at the start: a stream without times of
        // its own (B-frames in AVI) has them guessed from the decoding
        // order, a frame late. A frame without a time follows the one
        // before; times never go back.
        if (ts != AV_NOPTS_VALUE && firstTs_ == AV_NOPTS_VALUE) firstTs_ = ts;
        double at = ts == AV_NOPTS_VALUE
                        ? lastStart_ + (lastDuration_ > 0 ? lastDuration_ : perFrame)
                        : double(ts - firstTs_) * tick;
        if (lastStart_ >= 0 && at < lastStart_) at = lastStart_;
        if (at < 0) at = 0;
        lastDuration_ = frame_->pkt_duration > 0 ? double(frame_->pkt_duration) * tick : perFrame;
        lastStart_ = at;
        *start = at;
        *duration = lastDuration_;
        return 0;
    }
    return 0;
}

} // namespace glw
