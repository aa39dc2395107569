#include "avi_reader.h"

#include "bitmap_header.h"

#include <new>

namespace glw {

namespace {

// Rows of 24-bit pixels, whole 4-byte words.
int64_t strideOf(int64_t width) {
    return (width * 3 + 3) & ~int64_t{3};
}

} // namespace

AviReader::~AviReader() {
    avformat_close_input(&format_);
}

int32_t AviReader::open(const std::string& path, glw_video_stream& stream) {
    av::quietLogs();
    // Only the AVI reader and only local files: a file that says it is a
    // playlist or names other files is not followed.
    const AVInputFormat* avi = av_find_input_format("avi");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int ret = avformat_open_input(&format_, av::fileUrl(path).c_str(), avi, &options);
    av_dict_free(&options);
    if (ret < 0) return av::kAviErrFileOpen;
    if (avformat_find_stream_info(format_, nullptr) < 0) return av::kAviErrFileRead;
    for (unsigned i = 0; i < format_->nb_streams && !stream_; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream_ = format_->streams[i];
    if (!stream_) return av::kAviErrUnsupported;
    described_.start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    // The number of frames the stream's header gives; -1 when the header
    // says none although the index holds some.
    if (stream_->nb_frames > 0)
        described_.length = stream_->nb_frames;
    else
        described_.length = avformat_index_get_entries_count(stream_) > 0 ? -1 : 0;
    described_.width = stream_->codecpar->width;
    described_.height = stream_->codecpar->height;
    guess_ = described_.start;
    stream = described_;
    return 0;
}

int32_t AviReader::openDecoder() {
    if (!stream_) return av::kAviErrBadParam;
    codec_ = av::openDecoder(stream_);
    if (!codec_) return av::kAviErrNoCompressor;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) throw std::bad_alloc();
    return 0;
}

bool AviReader::decode(int64_t& index) {
    for (;;) {
        av_frame_unref(frame_.get());
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got == 0) {
            const int64_t ts = frame_->best_effort_timestamp;
            index = ts == AV_NOPTS_VALUE ? guess_ : ts;
            guess_ = index + 1;
            if (index >= described_.start && index <= described_.start + described_.length - 1)
                return true;
            continue;
        }
        // The decoder wants more (or failed on what it had): the next packet
        // of the stream, damaged data and empty packets skipped; after the
        // last one, what the decoder still holds.
        if (flushed_) return false;
        bool sent = false;
        while (!sent && av_read_frame(format_, packet_.get()) >= 0) {
            const bool ours = packet_->stream_index == stream_->index && packet_->size > 0;
            sent = ours && avcodec_send_packet(codec_.get(), packet_.get()) >= 0;
            av_packet_unref(packet_.get());
        }
        if (!sent) {
            flushed_ = true;
            if (avcodec_send_packet(codec_.get(), nullptr) < 0) return false;
        }
    }
}

// Converts frame_ into packed_, the requested format: 24 bits, bottom-up.
bool AviReader::toBitmap() {
    const int64_t width = described_.width, height = described_.height;
    const int64_t stride = strideOf(width);
    if (packed_.empty()) {
        BitmapInfoHeader request;
        request.biSize = kInfoHeaderSize;
        request.biWidth = static_cast<int32_t>(width);
        request.biHeight = static_cast<int32_t>(height);
        request.biPlanes = 1;
        request.biBitCount = 24;
        request.biSizeImage = static_cast<uint32_t>(stride * height);
        packed_.resize(kInfoHeaderSize + static_cast<size_t>(stride * height));
        encodeInfoHeader(request, packed_.data());
    }
    av::Converter::Picture from, to;
    for (int p = 0; p < 4; ++p) {
        from.data[p] = frame_->data[p];
        from.linesize[p] = frame_->linesize[p];
    }
    from.width = frame_->width;
    from.height = frame_->height;
    from.format = AVPixelFormat(frame_->format);
    to.data[0] = packed_.data() + kInfoHeaderSize + (height - 1) * stride;
    to.linesize[0] = -static_cast<int>(stride);
    to.width = static_cast<int>(width);
    to.height = static_cast<int>(height);
    to.format = AV_PIX_FMT_BGR24;
    return converter_.convert(from, to);
}

int32_t AviReader::next(const uint8_t** dib, size_t* size, int64_t* index) {
    if (!codec_) return av::kAviErrBadParam;
    // The frame's size must be the one the engine checked and asked for.
    const int64_t width = described_.width, height = described_.height;
    if (width <= 0 || height <= 0 || width * height > GLW_VIDEO_MAX_FRAME_PIXELS ||
        strideOf(width) * height > INT32_MAX)
        return av::kAviErrBadParam;
    *dib = nullptr;
    *size = 0;
    int64_t i = 0;
    while (decode(i)) {
        if (!toBitmap()) continue;
        *dib = packed_.data();
        *size = packed_.size();
        *index = i;
        return 0;
    }
    return 0;
}

} // namespace glw
