/*
 * Adds a source file's sound to a video being written, either copying its packets when the
 * container takes the codec, or decoding, resampling, buffering and re-encoding them. open() must
 * come first, before the output's header is written, since it adds the output stream. Then
 * writeUntil() is called with each video time, so sound interleaves with the pictures, and
 * finish() flushes at the end. Every timestamp is taken relative to origin_, the start of the
 * source's video. One read-ahead packet (pending_) carries over between calls.
 */
#include "audio_track.h"

#include "video_module.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

namespace glw {

namespace {

bool isOneOf(AVCodecID id, std::initializer_list<AVCodecID> ids) {
    for (AVCodecID i : ids)
        if (i == id) return true;
    return false;
}

// Whether the container takes the source's sound as it stands: the codecs
// its players read, not every one its writer would store.
bool takesAsItStands(const AVOutputFormat* format, AVCodecID id) {
    // Only avi, mp4 and webm are limited to the lists below. Any other container follows the
    // library's own answer.
    const std::string name = format->name;
    if (name == "avi")
        return isOneOf(id, {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_U8, AV_CODEC_ID_MP3,
                            AV_CODEC_ID_MP2, AV_CODEC_ID_AC3});
    if (name == "mp4")
        return isOneOf(id, {AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3,
                            AV_CODEC_ID_ALAC});
    if (name == "webm") return isOneOf(id, {AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS});
    return avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

// The encoder for the container, the first of its list this machine has.
const AVCodec* encoderFor(const AVOutputFormat* format) {
    const std::string name = format->name;
    static const char* const kAvi[] = {"libmp3lame", "pcm_s16le", nullptr};
    static const char* const kWebm[] = {"libopus", "libvorbis", nullptr};
    static const char* const kOthers[] = {"aac", nullptr};
    // For example, an AVI without libmp3lame falls back to pcm_s16le, and no encoder at all makes
    // open() report the sound unreadable.
    const char* const* names = name == "avi" ? kAvi : name == "webm" ? kWebm : kOthers;
    for (; *names; ++names)
        if (const AVCodec* c = avcodec_find_encoder_by_name(*names)) return c;
    return nullptr;
}

int chooseRate(const AVCodec* encoder, int wanted) {
    // Without a list of supported rates, the source's rate is kept, or 48000 when it is unknown.
    if (!encoder->supported_samplerates) return wanted > 0 ? wanted : 48000;
    int best = 0;
    for (const int* r = encoder->supported_samplerates; *r; ++r) {
        if (*r == wanted) return wanted;
        // The nearest rate above, else the highest.
        if (*r > wanted && (best < wanted || *r < best)) best = *r;
        // For 22050 wanted from {48000, 44100, 32000} this ends at 32000. For 96000 wanted from
        // {48000, 44100} it ends at 48000. For 0 wanted it ends at the lowest rate.
        if (best <= wanted && *r > best) best = *r;
    }
    return best > 0 ? best : 48000;
}

} // namespace

AudioTrack::~AudioTrack() {
    avformat_close_input(&in_);
}

int32_t AudioTrack::open(const std::string& source, AVFormatContext* out) {
    out_ = out;
    // A source that cannot be opened counts as having no sound, the same as one without an audio
    // stream.
    if (av::openInput(source, &in_) != 0) return GLW_VIDEO_NO_AUDIO;
    const int video = av_find_best_stream(in_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The audio stream chosen is the one related to the best video stream, when there is one.
    const int audio = av_find_best_stream(in_, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio < 0) return GLW_VIDEO_NO_AUDIO;
    source_ = in_->streams[audio];
    // Discarding the other streams keeps the demuxer from delivering their packets.
    for (unsigned i = 0; i < in_->nb_streams; ++i)
        if (int(i) != audio) in_->streams[i]->discard = AVDISCARD_ALL;
    // The written video starts where the source's video starts.
    if (video >= 0)
        origin_ = av_rescale_q(av::startOf(in_->streams[video]), in_->streams[video]->time_base,
                               source_->time_base);
    pending_.reset(av_packet_alloc());
    if (!pending_) throw std::bad_alloc();

    // Both branches below add exactly one output stream to out on success. Later calls do nothing
    // when stream_ is null.
    const AVCodecParameters* par = source_->codecpar;
    copy_ = takesAsItStands(out->oformat, par->codec_id);
    if (copy_) {
        stream_ = avformat_new_stream(out, nullptr);
        if (!stream_) throw std::bad_alloc();
        if (avcodec_parameters_copy(stream_->codecpar, par) < 0) throw std::bad_alloc();
        // A tag of 0 leaves the container to choose its own tag instead of keeping the source's.
        stream_->codecpar->codec_tag = 0; // the container's own tag
        stream_->time_base = source_->time_base;
        return 0;
    }

    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return GLW_VIDEO_AUDIO_UNREADABLE;
    decoder_.reset(avcodec_alloc_context3(decoder));
    if (!decoder_) throw std::bad_alloc();
    // The comma expression sets pkt_timebase only after the parameters were copied, and before the
    // decoder opens.
    if (avcodec_parameters_to_context(decoder_.get(), par) < 0 ||
        (decoder_->pkt_timebase = source_->time_base,
         avcodec_open2(decoder_.get(), decoder, nullptr) < 0))
        return GLW_VIDEO_AUDIO_UNREADABLE;

    const AVCodec* encoder = encoderFor(out->oformat);
    if (!encoder) return GLW_VIDEO_AUDIO_UNREADABLE;
    encoder_.reset(avcodec_alloc_context3(encoder));
    if (!encoder_) throw std::bad_alloc();
    const int channels = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 2;
    // More than two channels only where the encoder keeps them.
    if (channels > 2 && encoder->id != AV_CODEC_ID_AAC && encoder->id != AV_CODEC_ID_PCM_S16LE)
        av_channel_layout_default(&encoder_->ch_layout, 2);
    else if (par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && par->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&encoder_->ch_layout, &par->ch_layout);
    else
        av_channel_layout_default(&encoder_->ch_layout, channels);
    // The rate, format and channel layout chosen here are what the resampler converts every
    // decoded frame to.
    encoder_->sample_rate = chooseRate(encoder, par->sample_rate);
    encoder_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // One tick per sample, so pts counts samples (see drainFifo).
    encoder_->time_base = AVRational{1, encoder_->sample_rate};
    if (encoder->id != AV_CODEC_ID_PCM_S16LE)
        encoder_->bit_rate = encoder_->ch_layout.nb_channels > 1 ? 160000 : 96000;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_.get(), encoder, nullptr) < 0) return GLW_VIDEO_AUDIO_UNREADABLE;
    // An encoder that takes frames of any size reports 0 and gets chunks of 1024 samples.
    frameSize_ = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;

    stream_ = avformat_new_stream(out, nullptr);
    if (!stream_) throw std::bad_alloc();
    if (avcodec_parameters_from_context(stream_->codecpar, encoder_.get()) < 0)
        throw std::bad_alloc();
    stream_->time_base = encoder_->time_base;
    fifo_.reset(
        av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_));
    decodedFrame_.reset(av_frame_alloc());
    chunk_.reset(av_frame_alloc());
    encoded_.reset(av_packet_alloc());
    if (!fifo_ || !decodedFrame_ || !chunk_ || !encoded_) throw std::bad_alloc();
    return 0;
}

bool AudioTrack::readPacket() {
    if (havePending_) return true;
    // Read errors other than EAGAIN are treated like the end of the file, and the sound then stops
    // there.
    while (!ended_) {
        const int read = av_read_frame(in_, pending_.get());
        if (read == AVERROR(EAGAIN)) continue;
        if (read < 0) {
            ended_ = true;
            break;
        }
        // The packet stays in pending_ until writeUntil decides it is due.
        if (pending_->stream_index == source_->index) {
            havePending_ = true;
            return true;
        }
        av_packet_unref(pending_.get());
    }
    return false;
}

int32_t AudioTrack::writePacket(AVPacket* packet) {
    packet->stream_index = stream_->index;
    return av_interleaved_write_frame(out_, packet) < 0 ? av::kAviErrFileWrite : 0;
}

int32_t AudioTrack::handlePacket(AVPacket* packet) {
    if (copy_) {
        // A copied packet without a pts falls back to its dts. One with neither is dropped.
        if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
        if (packet->pts == AV_NOPTS_VALUE) return 0; // no place in time
        packet->pts -= origin_;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= origin_;
        // Sound before the first picture is left out.
        if (packet->pts < 0 || (packet->dts != AV_NOPTS_VALUE && packet->dts < 0)) return 0;
        av_packet_rescale_ts(packet, source_->time_base, stream_->time_base);
        // A position of -1 keeps the muxer from taking the source file's byte offset.
        packet->pos = -1;
        return writePacket(packet);
    }
    // A packet the decoder rejects is skipped rather than ending the sound.
    if (avcodec_send_packet(decoder_.get(), packet) < 0) return 0; // damaged: passed over
    for (;;) {
        const int got = avcodec_receive_frame(decoder_.get(), decodedFrame_.get());
        // EAGAIN and the end of the stream both return here, after all ready frames are passed on.
        if (got < 0) return 0;
        const int32_t r = decoded(decodedFrame_.get());
        av_frame_unref(decodedFrame_.get());
        if (r != 0) return r;
    }
}

int32_t AudioTrack::decoded(AVFrame* frame) {
    const int outRate = encoder_->sample_rate;
    // placed_ is set on the first decoded frame, so a later call with a null frame (the
    // resampler's flush) never reaches this block.
    if (!placed_) {
        placed_ = true;
        // The first sound's place: silence before it, or what comes before
        // the first picture cut off.
        const int64_t ts = frame->best_effort_timestamp;
        if (ts != AV_NOPTS_VALUE) {
            // For example, sound starting 0.5 s after the video at 48000 Hz gives 24000 samples of
            // leading silence. Sound starting before the video gives a negative at, which becomes
            // skip_.
            int64_t at = av_rescale_q(ts - origin_, source_->time_base, AVRational{1, outRate});
            // In AVI the encoder's delay is not taken off by players (its
            // first packet is placed at 0): the sound is taken that much
            // further on, so that what is heard stays with its picture.
            if (std::strcmp(out_->oformat->name, "avi") == 0) at -= encoder_->initial_padding;
            // A chunk of silence at a time, encoded as it goes.
            for (int64_t left = at; left > 0;) {
                // Each chunk is at most one encoder frame, so the fifo never holds much more than
                // a frame.
                const int n = static_cast<int>(std::min<int64_t>(left, frameSize_));
                av::FramePtr silence(av_frame_alloc());
                if (!silence) throw std::bad_alloc();
                silence->nb_samples = n;
                silence->format = encoder_->sample_fmt;
                if (av_channel_layout_copy(&silence->ch_layout, &encoder_->ch_layout) < 0 ||
                    av_frame_get_buffer(silence.get(), 0) < 0)
                    throw std::bad_alloc();
                av_samples_set_silence(silence->extended_data, 0, n,
                                       encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
                if (av_audio_fifo_write(fifo_.get(),
                                        reinterpret_cast<void**>(silence->extended_data), n) < n)
                    throw std::bad_alloc();
                left -= n;
                if (const int32_t r = drainFifo(false)) return r;
            }
            // With an AVI padding of 1000 samples and sound at 0, at is -1000, and 1000 samples of
            // the sound's start are later cut.
            if (at < 0) {
                skip_ = -at;
            }
        }
    }
    // The resampler is built from the first frame's layout, format and rate. Later frames are
    // converted as if they match.
    if (!resampler_) {
        SwrContext* swr = nullptr;
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(
                &inLayout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 2);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        const int made = swr_alloc_set_opts2(&swr, &encoder_->ch_layout, encoder_->sample_fmt,
                                             outRate, &inLayout, AVSampleFormat(frame->format),
                                             frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (made < 0 || !swr) throw std::bad_alloc();
        resampler_.reset(swr);
        if (swr_init(swr) < 0) return av::kAviErrInternal;
    }
    // Room is the most samples the resampler can give for this input plus what it holds. A null
    // frame asks for what it still holds.
    const int room = swr_get_out_samples(resampler_.get(), frame ? frame->nb_samples : 0);
    if (room <= 0) return 0;
    av::FramePtr out(av_frame_alloc());
    if (!out) throw std::bad_alloc();
    out->nb_samples = room;
    out->format = encoder_->sample_fmt;
    if (av_channel_layout_copy(&out->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(out.get(), 0) < 0)
        throw std::bad_alloc();
    const int made =
        swr_convert(resampler_.get(), out->extended_data, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                    frame ? frame->nb_samples : 0);
    if (made <= 0) return 0;
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->extended_data), made) < made)
        throw std::bad_alloc();
    // Once skip_ is set no silence was written, so the cut removes only the sound's opening
    // samples, possibly spread over several frames.
    if (skip_ > 0) {
        // Nothing else is waiting yet: what is cut is the sound's start.
        const int cut = static_cast<int>(std::min<int64_t>(skip_, av_audio_fifo_size(fifo_.get())));
        av_audio_fifo_drain(fifo_.get(), cut);
        skip_ -= cut;
    }
    return drainFifo(false);
}

int32_t AudioTrack::drainFifo(bool all) {
    // Ordinary calls encode only whole frames and leave the remainder for later. With all set, the
    // last partial frame goes out too.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize_ ||
           (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int available = av_audio_fifo_size(fifo_.get());
        const int take = std::min(available, frameSize_);
        av_frame_unref(chunk_.get());
        // If the encoder takes a short last frame, the chunk is as long as the samples read.
        // Otherwise it is frameSize_ and the tail is silence.
        const bool small =
            (encoder_->codec->capabilities &
             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
        // An encoder that takes only whole frames gets the last one padded.
        chunk_->nb_samples = small ? take : frameSize_;
        chunk_->format = encoder_->sample_fmt;
        chunk_->sample_rate = encoder_->sample_rate;
        if (av_channel_layout_copy(&chunk_->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(chunk_.get(), 0) < 0)
            throw std::bad_alloc();
        if (take < chunk_->nb_samples)
            av_samples_set_silence(chunk_->extended_data, take, chunk_->nb_samples - take,
                                   encoder_->ch_layout.nb_channels, encoder_->sample_fmt);
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk_->extended_data), take) <
            take)
            return av::kAviErrInternal;
        // pts counts the samples actually taken, not the padding, so timing stays on the source's
        // samples.
        chunk_->pts = samplesOut_;
        samplesOut_ += take;
        if (const int32_t r = encode(chunk_.get())) return r;
    }
    return 0;
}

int32_t AudioTrack::encode(AVFrame* frame) {
    // A null frame puts the encoder into flushing, and its remaining packets come out in the loop
    // below.
    if (avcodec_send_frame(encoder_.get(), frame) < 0) return av::kAviErrInternal;
    for (;;) {
        const int got = avcodec_receive_packet(encoder_.get(), encoded_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return av::kAviErrInternal;
        // An encoder's first packets may start before 0 (its delay, which
        // players of MP4, MKV and WebM take off). An AVI file stores no time
        // before 0: its writer would push the pictures late to make room,
        // so the sound starts at 0 there, as in any AVI file with MP3.
        if (!aviShiftKnown_) {
            // The shift is fixed by the first packet and applies to all later ones. It is non-zero
            // only in AVI, and only when that first packet starts before 0.
            aviShiftKnown_ = true;
            if (std::strcmp(out_->oformat->name, "avi") == 0 && encoded_->pts != AV_NOPTS_VALUE &&
                encoded_->pts < 0)
                aviShift_ = -encoded_->pts;
        }
        if (encoded_->pts != AV_NOPTS_VALUE) encoded_->pts += aviShift_;
        if (encoded_->dts != AV_NOPTS_VALUE) encoded_->dts += aviShift_;
        // Timestamps go from samples to the stream's time base, which the muxer may have changed
        // when it wrote the header.
        av_packet_rescale_ts(encoded_.get(), encoder_->time_base, stream_->time_base);
        if (const int32_t r = writePacket(encoded_.get())) return r;
    }
}

int32_t AudioTrack::writeUntil(double seconds) {
    if (!stream_ || finished_) return 0;
    const double tick = av_q2d(source_->time_base);
    while (readPacket()) {
        const int64_t ts = pending_->pts != AV_NOPTS_VALUE ? pending_->pts : pending_->dts;
        // A packet due after the given time stays pending for the next call. Packets without any
        // timestamp pass at once.
        if (ts != AV_NOPTS_VALUE && double(ts - origin_) * tick > seconds) return 0;
        // This is cleared before the packet is handled, so a packet is never handed on twice even
        // when handling fails.
        havePending_ = false;
        const int32_t r = handlePacket(pending_.get());
        av_packet_unref(pending_.get());
        if (r != 0) return r;
    }
    return 0;
}

int32_t AudioTrack::finish() {
    if (!stream_ || finished_) return 0;
    // HUGE_VAL makes every remaining packet due. finished_ then makes any later writeUntil or
    // finish return 0 at once.
    if (const int32_t r = writeUntil(HUGE_VAL)) return r;
    finished_ = true;
    if (copy_) return 0;
    // What the decoder, the resampler and the encoder still hold.
    if (avcodec_send_packet(decoder_.get(), nullptr) >= 0)
        while (avcodec_receive_frame(decoder_.get(), decodedFrame_.get()) >= 0) {
            const int32_t r = decoded(decodedFrame_.get());
            av_frame_unref(decodedFrame_.get());
            if (r != 0) return r;
        }
    // The resampler exists only once a frame was decoded, which is why decoded(nullptr) is safe to
    // call here.
    if (resampler_)
        if (const int32_t r = decoded(nullptr)) return r;
    if (const int32_t r = drainFifo(true)) return r;
    // This sends the encoder's flush and writes its last packets.
    return encode(nullptr);
}

} // namespace glw
