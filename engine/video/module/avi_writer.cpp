#include "avi_writer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace glw {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr int kFrameAlign = 64; // what FFmpeg's SIMD code likes
constexpr uint32_t kBiBitfields = 3;

// The pixels of a bitmap as FFmpeg sees them: format, the address of the
// top row and the step from one row to the next (negative for bottom-up).
struct DibPicture {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    const uint8_t* data[4] = {};
    int linesize[4] = {};
    uint32_t palette[256] = {};
};

uint32_t maskAt(std::span<const uint8_t> info, size_t offset) {
    if (offset + 4 > info.size()) return 0;
    return uint32_t(info[offset]) | (uint32_t(info[offset + 1]) << 8) |
           (uint32_t(info[offset + 2]) << 16) | (uint32_t(info[offset + 3]) << 24);
}

// The DIB layouts FFmpeg can read: 16-bit 555 or 565, 24-bit, 32-bit, and
// 8-bit with its colour table. Anything else (RLE, JPEG in BMP, 1 and 4
// bits, masks of another order) is a format no codec here takes.
bool describeDib(const DibView& dib, DibPicture& pic) {
    const core::BitmapInfoHeader& h = dib.header;
    const auto& info = dib.info;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    const int64_t stride = core::dibRowLength(h.biWidth, h.biBitCount);
    const int64_t rows = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
    if (stride <= 0 || stride > INT32_MAX / 2 ||
        rows > static_cast<int64_t>(dib.pixels.size()) / stride)
        return false;
    pic.width = h.biWidth;
    pic.height = static_cast<int>(rows);
    const size_t tableAt = h.biSize >= core::kInfoHeaderSize ? h.biSize : core::kInfoHeaderSize;
    if (h.biCompression == kBiRgb) {
        switch (h.biBitCount) {
        case 8: {
            pic.format = AV_PIX_FMT_PAL8;
            const size_t colours = h.biClrUsed && h.biClrUsed < 256 ? h.biClrUsed : 256;
            for (size_t i = 0; i < colours; ++i)
                pic.palette[i] = maskAt(info, tableAt + 4 * i);
            break;
        }
        case 16:
            pic.format = AV_PIX_FMT_RGB555LE;
            break;
        case 24:
            pic.format = AV_PIX_FMT_BGR24;
            break;
        case 32:
            pic.format = AV_PIX_FMT_BGR0;
            break;
        default:
            return false;
        }
    } else if (h.biCompression == kBiBitfields) {
        // Masks follow a 40-byte header, or sit inside a longer one.
        const size_t at = h.biSize > core::kInfoHeaderSize ? core::kInfoHeaderSize : tableAt;
        const uint32_t r = maskAt(info, at), g = maskAt(info, at + 4), b = maskAt(info, at + 8);
        if (h.biBitCount == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
            pic.format = AV_PIX_FMT_RGB565LE;
        else if (h.biBitCount == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F)
            pic.format = AV_PIX_FMT_RGB555LE;
        else if (h.biBitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            pic.format = AV_PIX_FMT_BGR0;
        else
            return false;
    } else {
        return false;
    }
    const uint8_t* bits = dib.pixels.data();
    if (h.biHeight > 0) {
        pic.data[0] = bits + (rows - 1) * stride;
        pic.linesize[0] = -static_cast<int>(stride);
    } else {
        pic.data[0] = bits;
        pic.linesize[0] = static_cast<int>(stride);
    }
    if (pic.format == AV_PIX_FMT_PAL8) pic.data[1] = reinterpret_cast<const uint8_t*>(pic.palette);
    return true;
}

// The largest frame encoded on several frame threads at once (as decoded,
// in the readers).
constexpr int64_t kFrameThreadedPixels = int64_t{1024} * 1024;

struct CodecRecipe {
    const char* name;
    const char* label;
    const char* encoder; // nullptr: full frames, no encoder
    uint32_t tag;        // the four-character code to store, 0 for FFmpeg's own
    bool quality, keyFrames, dataRate;
    bool listed = true; // offered for AVI files (bmp2avi, the compression dialog)
};

const CodecRecipe kRecipes[] = {
    {"raw", "Images pleines (non compressées)", nullptr, 0, false, false, false},
    {"mjpeg", "Motion JPEG", "mjpeg", 0, true, false, true},
    {"mpeg4", "MPEG-4 partie 2 (XVID)", "mpeg4", MKTAG('X', 'V', 'I', 'D'), true, true, true},
    {"ffv1", "FFV1, sans perte", "ffv1", 0, false, true, false},
    {"huffyuv", "HuffYUV, sans perte", "huffyuv", 0, false, false, false},
    {"cinepak", "Cinepak", "cinepak", 0, false, true, false},
    {"msvideo1", "Microsoft Video 1", "msvideo1", 0, false, true, false},
    {"h264", "H.264", "libx264", 0, false, true, false, false},
    {"vp9", "VP9", "libvpx-vp9", 0, false, true, false, false},
};

const CodecRecipe* recipeOf(const std::string& name) {
    for (const auto& r : kRecipes)
        if (name == r.name) return &r;
    return nullptr;
}

} // namespace

const glw_video_codec* availableCodecs(int32_t* count) {
    static const std::vector<glw_video_codec> list = [] {
        std::vector<glw_video_codec> out;
        for (const auto& r : kRecipes)
            if (r.listed && (!r.encoder || avcodec_find_encoder_by_name(r.encoder)))
                out.push_back({r.name, r.label, r.quality, r.keyFrames, r.dataRate});
        return out;
    }();
    *count = static_cast<int32_t>(list.size());
    return list.data();
}

AviWriter::~AviWriter() {
    release();
}

int AviWriter::containerTakes(const std::string& container, const std::string& codec) {
    const CodecRecipe* recipe = recipeOf(codec);
    if (!recipe) return 0;
    const AVCodec* encoder =
        recipe->encoder ? avcodec_find_encoder_by_name(recipe->encoder) : nullptr;
    if (recipe->encoder && !encoder) return -1;
    // AVI files take the codecs of the list, those of the platform's players.
    if (container == "avi") return recipe->listed ? 1 : 0;
    const AVOutputFormat* format = av_guess_format(container.c_str(), nullptr, nullptr);
    // Raw frames are stored as upside-down bitmaps, an AVI thing.
    if (!format || !encoder) return 0;
    return avformat_query_codec(format, encoder->id, FF_COMPLIANCE_NORMAL) == 1 ? 1 : 0;
}

int32_t AviWriter::open(const std::string& path, const std::string& container) {
    av::quietLogs();
    const AVOutputFormat* chosen = av_guess_format(container.c_str(), nullptr, nullptr);
    if (!chosen) return av::kAviErrUnsupported;
    if (avformat_alloc_output_context2(&format_, chosen, nullptr, nullptr) < 0 || !format_)
        return av::kAviErrMemory;
    if (avio_open(&format_->pb, av::fileUrl(path).c_str(), AVIO_FLAG_WRITE) < 0)
        return av::kAviErrFileOpen;
    return 0;
}

int32_t AviWriter::createStream(int32_t width, int32_t height, AVRational rate) {
    if (!format_ || !format_->pb) return av::kAviErrBadParam;
    if (rate.num <= 0 || rate.den <= 0) return av::kAviErrBadParam;
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) return av::kAviErrMemory;
    width_ = width;
    height_ = height < 0 ? -height : height;
    rate_ = rate;
    stream_->time_base = av_inv_q(rate);
    stream_->avg_frame_rate = stream_->r_frame_rate = rate;
    return 0;
}

int32_t AviWriter::makeCompressedStream(const CompressionOptions& options) {
    const CodecRecipe* recipe = recipeOf(options.codec);
    if (!recipe) return av::kAviErrNoCompressor;
    options_ = options;
    raw_ = recipe->encoder == nullptr;
    if (raw_) return 0;
    encoder_ = avcodec_find_encoder_by_name(recipe->encoder);
    if (!encoder_) return av::kAviErrNoCompressor;
    codec_.reset(avcodec_alloc_context3(encoder_));
    if (!codec_) return av::kAviErrMemory;
    // A four-character code of AVI's own, in AVI files only.
    const bool avi = std::string(format_->oformat->name) == "avi";
    codec_->codec_tag = avi ? recipe->tag : 0;
    if (!avi && avformat_query_codec(format_->oformat, encoder_->id, FF_COMPLIANCE_NORMAL) != 1)
        return av::kAviErrUnsupported;
    // Motion JPEG is full-range YUV whichever of its formats is picked.
    if (encoder_->id == AV_CODEC_ID_MJPEG) codec_->color_range = AVCOL_RANGE_JPEG;
    const int quality = options.quality < 0 ? kDefaultQuality : std::min(options.quality, 100);
    if (options.dataRate > 0 && recipe->dataRate) {
        codec_->bit_rate = int64_t{options.dataRate} * 1000;
    } else if (recipe->quality) {
        // 100 is the finest quantiser (1), 0 the coarsest (31).
        codec_->flags |= AV_CODEC_FLAG_QSCALE;
        codec_->global_quality = FF_QP2LAMBDA * (1 + (100 - quality) * 30 / 100);
    }
    if (options.keyFrameEvery > 0 && recipe->keyFrames) {
        codec_->gop_size = options.keyFrameEvery;
        codec_->keyint_min = options.keyFrameEvery;
    }
    return 0;
}

int32_t AviWriter::addAudioFrom(const std::string& source) {
    if (!stream_ || headerWritten_) return av::kAviErrBadParam;
    audio_ = std::make_unique<AudioTrack>();
    // A track that answers no adds no stream: the video goes on alone.
    const int32_t r = audio_->open(source, format_);
    if (r != 0) audio_.reset();
    return r;
}

int32_t AviWriter::setFormat(const DibView& first) {
    if (!stream_) return av::kAviErrBadParam;
    firstHeader_ = first.header;
    DibPicture pic;
    const bool readable = describeDib(first, pic);
    if (width_ <= 0 || height_ <= 0) return av::kAviErrBadFormat;
    AVDictionary* muxerOptions = nullptr;
    if (raw_) {
        // Full frames are stored as bottom-up BI_RGB DIBs, the form every
        // AVI player reads; a bitmap of another kind is stored as 24 bits.
        // 32-bit frames too: their fourth byte is unused in a bitmap, but
        // players that read 32-bit video as B, G, R, alpha would show the
        // zeros it usually holds as fully transparent frames.
        const uint16_t bits = firstHeader_.biBitCount;
        if (!readable) return av::kAviErrBadFormat;
        if (firstHeader_.biCompression == kBiRgb && (bits == 16 || bits == 24)) {
            rawBitCount_ = bits;
            rawPixelFormat_ = bits == 16 ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_BGR24;
        }
        AVCodecParameters* par = stream_->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->width = width_;
        par->height = height_;
        par->format = rawPixelFormat_;
        par->bits_per_coded_sample = rawBitCount_;
        av_dict_set(&muxerOptions, "flipped_raw_rgb", "1", 0);
    } else {
        if (!readable) return av::kAviErrBadFormat;
        codec_->width = width_;
        codec_->height = height_;
        codec_->time_base = av_inv_q(rate_);
        codec_->framerate = rate_;
        codec_->sample_aspect_ratio = AVRational{1, 1};
        codec_->thread_count = 0;
        // Each frame thread of an encoder holds frames of its own: large
        // frames are encoded one at a time, on slice threads only.
        if (int64_t{width_} * height_ > kFrameThreadedPixels) codec_->thread_type = FF_THREAD_SLICE;
        codec_->pix_fmt =
            encoder_->pix_fmts
                ? avcodec_find_best_pix_fmt_of_list(encoder_->pix_fmts, pic.format, 0, nullptr)
                : pic.format;
        // 4:2:0, the form every player of these codecs reads.
        if (encoder_->id == AV_CODEC_ID_H264 || encoder_->id == AV_CODEC_ID_VP9)
            codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        // Frames drawn in characters: brightness at every pixel, colour a
        // quarter as often (the characters' edges are in the brightness),
        // as the floor of this work, a plain transcode, does.
        if (subsampled_ && encoder_->id == AV_CODEC_ID_MJPEG)
            codec_->pix_fmt = AV_PIX_FMT_YUVJ420P;
        else if (subsampled_ && encoder_->id == AV_CODEC_ID_MPEG4)
            codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* encoderOptions = nullptr;
        if (encoder_->id == AV_CODEC_ID_H264) {
            // Flat areas and sharp edges, as drawn characters are.
            av_dict_set(&encoderOptions, "preset", "veryfast", 0);
            av_dict_set(&encoderOptions, "tune", "animation", 0);
            av_dict_set(&encoderOptions, "crf", "20", 0);
        } else if (encoder_->id == AV_CODEC_ID_VP9) {
            av_dict_set(&encoderOptions, "deadline", "realtime", 0);
            av_dict_set(&encoderOptions, "cpu-used", "8", 0);
            av_dict_set(&encoderOptions, "row-mt", "1", 0);
            av_dict_set(&encoderOptions, "crf", "32", 0);
            av_dict_set(&encoderOptions, "b", "0", 0);
        }
        const int opened = avcodec_open2(codec_.get(), encoder_, &encoderOptions);
        av_dict_free(&encoderOptions);
        if (opened < 0) return av::kAviErrBadFormat;
        if (avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0)
            return av::kAviErrMemory;
        frame_.reset(av_frame_alloc());
        if (!frame_) return av::kAviErrMemory;
        const int bytes = av_image_get_buffer_size(codec_->pix_fmt, width_, height_, kFrameAlign);
        if (bytes < 0) return av::kAviErrBadFormat;
        pool_.reset(av_buffer_pool_init(static_cast<size_t>(bytes), nullptr));
        if (!pool_) return av::kAviErrMemory;
    }
    packet_.reset(av_packet_alloc());
    if (!packet_) return av::kAviErrMemory;
    stream_->time_base = av_inv_q(rate_);
    const int ret = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (ret < 0) return ret == AVERROR(EINVAL) ? av::kAviErrBadFormat : av::kAviErrFileWrite;
    headerWritten_ = true;
    return 0;
}

int32_t AviWriter::convertInto(const DibView& dib, uint8_t* const dst[4], const int dstStride[4]) {
    DibPicture pic;
    if (!describeDib(dib, pic)) return av::kAviErrBadFormat;
    av::Converter::Picture from, to;
    for (int i = 0; i < 4; ++i) {
        from.data[i] = pic.data[i];
        from.linesize[i] = pic.linesize[i];
        to.data[i] = dst[i];
        to.linesize[i] = dstStride[i];
    }
    from.width = pic.width;
    from.height = pic.height;
    from.format = pic.format;
    to.width = width_;
    to.height = height_;
    to.format = raw_ ? rawPixelFormat_ : codec_->pix_fmt;
    return converter_.convert(from, to) ? 0 : av::kAviErrBadFormat;
}

int32_t AviWriter::writeRaw(int64_t index, const DibView& dib) {
    const core::BitmapInfoHeader& h = dib.header;
    const int64_t stride = core::dibRowLength(width_, rawBitCount_);
    const size_t frameBytes = static_cast<size_t>(stride * height_);
    const uint8_t* data = dib.pixels.data();
    // A bitmap in the stream's own layout is stored as it stands.
    const bool asItStands = h.biCompression == kBiRgb && h.biBitCount == rawBitCount_ &&
                            h.biWidth == width_ && h.biHeight == height_ &&
                            dib.pixels.size() >= frameBytes;
    if (!asItStands) {
        rawBuffer_.resize(frameBytes);
        uint8_t* dst[4] = {rawBuffer_.data() + (height_ - 1) * stride, nullptr, nullptr, nullptr};
        const int dstStride[4] = {-static_cast<int>(stride), 0, 0, 0};
        if (const int32_t r = convertInto(dib, dst, dstStride)) return r;
        data = rawBuffer_.data();
    }
    // Written as it comes: a full frame is too large to queue.
    return writePacket(index, {data, frameBytes}, false);
}

int32_t AviWriter::writePacket(int64_t index, std::span<const uint8_t> bytes, bool interleaved) {
    av_packet_unref(packet_.get());
    packet_->data = const_cast<uint8_t*>(bytes.data());
    packet_->size = static_cast<int>(bytes.size());
    packet_->stream_index = stream_->index;
    packet_->pts = packet_->dts = av_rescale_q(index, av_inv_q(rate_), stream_->time_base);
    packet_->duration = av_rescale_q(1, av_inv_q(rate_), stream_->time_base);
    packet_->flags = AV_PKT_FLAG_KEY;
    // The muxer copies what it keeps for interleaving with the sound.
    const int ret = interleaved ? av_interleaved_write_frame(format_, packet_.get())
                                : av_write_frame(format_, packet_.get());
    packet_->data = nullptr;
    packet_->size = 0;
    return ret < 0 ? av::kAviErrFileWrite : 0;
}

int32_t AviWriter::encode(AVFrame* frame) {
    if (avcodec_send_frame(codec_.get(), frame) < 0) return av::kAviErrInternal;
    for (;;) {
        const int got = avcodec_receive_packet(codec_.get(), packet_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return av::kAviErrInternal;
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        if (av_interleaved_write_frame(format_, packet_.get()) < 0) return av::kAviErrFileWrite;
    }
}

int32_t AviWriter::write(int64_t position, const DibView& dib) {
    if (!headerWritten_) return av::kAviErrBadParam;
    const int64_t index = position - 1;
    // The container has one place per frame, in order: nothing goes back.
    if (index < 0 || index <= lastIndex_) return av::kAviErrBadParam;
    lastIndex_ = index;
    if (raw_) {
        const int32_t r = writeRaw(index, dib);
        return r != 0 ? r : writeAudioUntil(index + 1);
    }
    // Each frame takes a buffer from the pool: a threaded encoder may still
    // hold the one before, and a fresh allocation per frame costs page faults.
    if (const int32_t r = takeFrame()) return r;
    if (const int32_t r = convertInto(dib, frame_->data, frame_->linesize)) return r;
    frame_->pts = index;
    // The fixed quantiser is read from each frame.
    frame_->quality = codec_->global_quality;
    const int32_t r = encode(frame_.get());
    av_frame_unref(frame_.get());
    return r != 0 ? r : writeAudioUntil(index + 1);
}

int32_t AviWriter::takeFrame() {
    av_frame_unref(frame_.get());
    frame_->buf[0] = av_buffer_pool_get(pool_.get());
    if (!frame_->buf[0]) return av::kAviErrMemory;
    frame_->format = codec_->pix_fmt;
    frame_->width = width_;
    frame_->height = height_;
    av_image_fill_arrays(frame_->data, frame_->linesize, frame_->buf[0]->data, codec_->pix_fmt,
                         width_, height_, kFrameAlign);
    return 0;
}

int AviWriter::yuvRange() const {
    if (raw_ || !codec_ || !headerWritten_) return -1;
    if (codec_->pix_fmt == AV_PIX_FMT_YUVJ420P) return 1;
    if (codec_->pix_fmt == AV_PIX_FMT_YUV420P) return 0;
    return -1;
}

int32_t AviWriter::writeYuv(int64_t position, const uint8_t* const planes[3],
                            const int32_t strides[3]) {
    if (!headerWritten_ || yuvRange() < 0) return av::kAviErrBadParam;
    const int64_t index = position - 1;
    if (index < 0 || index <= lastIndex_) return av::kAviErrBadParam;
    lastIndex_ = index;
    // Motion JPEG at a fixed quantiser: libjpeg quantises as FFmpeg's
    // encoder does, at a fraction of its CPU.
    if (encoder_->id == AV_CODEC_ID_MJPEG && (codec_->flags & AV_CODEC_FLAG_QSCALE)) {
        if (!jpeg_)
            jpeg_ = std::make_unique<JpegFrames>(width_, height_,
                                                 codec_->global_quality / FF_QP2LAMBDA);
        const std::span<const uint8_t> bytes = jpeg_->encode(planes, strides);
        if (bytes.empty()) return av::kAviErrMemory;
        const int32_t r = writePacket(index, bytes, true);
        return r != 0 ? r : writeAudioUntil(index + 1);
    }
    if (const int32_t r = takeFrame()) return r;
    // A copy, not a conversion: the planes are in the encoder's form.
    for (int i = 0; i < 3; ++i) {
        const int w = i == 0 ? width_ : (width_ + 1) / 2, h = i == 0 ? height_ : (height_ + 1) / 2;
        av_image_copy_plane(frame_->data[i], frame_->linesize[i], planes[i], strides[i], w, h);
    }
    frame_->pts = index;
    frame_->quality = codec_->global_quality;
    const int32_t r = encode(frame_.get());
    av_frame_unref(frame_.get());
    return r != 0 ? r : writeAudioUntil(index + 1);
}

int32_t AviWriter::writeAudioUntil(int64_t frames) {
    if (!audio_) return 0;
    return audio_->writeUntil(double(frames) * rate_.den / rate_.num);
}

int32_t AviWriter::release() {
    if (released_) return 0;
    released_ = true;
    int32_t result = 0;
    if (headerWritten_) {
        if (codec_ && avcodec_is_open(codec_.get())) result = encode(nullptr);
        // The sound to its end, the last picture's time past.
        if (audio_ && result == 0) result = audio_->finish();
        if (av_write_trailer(format_) < 0 && result == 0) result = av::kAviErrFileWrite;
    }
    if (format_) {
        if (format_->pb && avio_closep(&format_->pb) < 0 && result == 0)
            result = av::kAviErrFileWrite;
        avformat_free_context(format_);
        format_ = nullptr;
    }
    return result;
}

} // namespace glw
