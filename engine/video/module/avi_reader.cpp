#include "avi_reader.h"

#include "core/bitmap_header.h"

#include <cstring>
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
    if (av::findStreamInfo(format_) < 0) return av::kAviErrFileRead;
    for (unsigned i = 0; i < format_->nb_streams && !stream_; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream_ = format_->streams[i];
    if (!stream_) return av::kAviErrUnsupported;
    // The stream's start index (dwStart) is where its chunks are counted
    // from; FFmpeg keeps it only as the timestamp of the first indexed chunk
    // (leading dropped frames, which have no entry, move it later; the range
    // then ends as many frames later, which no file of this stream reaches).
    if (const AVIndexEntry* first = avformat_index_get_entry(stream_, 0)) {
        described_.start = first->timestamp;
        startKnown_ = true;
    }
    // The number of frames the stream's header gives; -1 when the header
    // says none although the index holds some.
    if (stream_->nb_frames > 0)
        described_.length = stream_->nb_frames;
    else
        described_.length = avformat_index_get_entries_count(stream_) > 0 ? -1 : 0;
    described_.width = stream_->codecpar->width;
    described_.height = stream_->codecpar->height;
    nextPosition_ = described_.start;
    stream = described_;
    return 0;
}

int32_t AviReader::openDecoder() {
    if (!stream_) return av::kAviErrBadParam;
    codec_ = av::openDecoder(stream_, av::backedFramePixels(format_));
    if (!codec_) return av::kAviErrNoCompressor;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) throw std::bad_alloc();
    return 0;
}

bool AviReader::sendNextChunk() {
    while (av_read_frame(format_, packet_.get()) >= 0) {
        bool sent = false;
        if (packet_->stream_index == stream_->index && packet_->size > 0) {
            const int64_t position = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : nextPosition_;
            if (!startKnown_) {
                // A file without index: its first chunk gives the start.
                described_.start = position;
                startKnown_ = true;
            }
            // A decoder that does not reorder hands this back as the
            // picture's pts: its exact position, even when it skips a chunk.
            packet_->pts = position;
            packet_->dts = position;
            sent = avcodec_send_packet(codec_.get(), packet_.get()) >= 0;
            if (sent) pending_.insert(position);
            nextPosition_ = position + 1;
        }
        av_packet_unref(packet_.get());
        if (sent) return true;
    }
    return false;
}

bool AviReader::positionOfFrame(int64_t& position) {
    if (codec_->has_b_frames == 0 && frame_->pts != AV_NOPTS_VALUE) {
        position = frame_->pts;
        // Chunks before it that gave no picture (a skipped or damaged frame)
        // never will.
        pending_.erase(pending_.begin(), pending_.upper_bound(position));
    } else if (!pending_.empty()) {
        position = *pending_.begin();
        pending_.erase(pending_.begin());
    } else {
        // More pictures than chunks sent: no position is left for it.
        return false;
    }
    return true;
}

bool AviReader::decode(int64_t& index) {
    for (;;) {
        av_frame_unref(frame_.get());
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got == 0) {
            if (positionOfFrame(index) && index >= described_.start &&
                index <= described_.start + described_.length - 1)
                return true;
            continue;
        }
        // The decoder wants more (or failed on what it had): the next chunk
        // of the stream, damaged data and empty chunks skipped; after the
        // last one, what the decoder still holds (the pictures a codec with
        // B-frames keeps back).
        if (flushed_) return false;
        if (!sendNextChunk()) {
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
        packed_.resize(core::kInfoHeaderSize + static_cast<size_t>(stride * height));
        core::encodeInfoHeader(
            core::infoHeader24(static_cast<int32_t>(width), static_cast<int32_t>(height)),
            packed_.data());
    }
    // swscale's converters to 24 bits write whole groups of 8 or 16 pixels
    // per row: into rows of whole words alone, the last pixels of a width
    // such as 50 would be left black or run into the next row. They convert
    // into rows with room to spare, copied into the bitmap's rows after.
    const int64_t roomy = ((width + 63) & ~int64_t{63}) * 3;
    scratch_.resize(static_cast<size_t>(roomy * height));
    if (!converter_.convert(av::Converter::Picture::of(*frame_),
                            av::Converter::Picture::bgr(scratch_.data(), static_cast<int>(roomy),
                                                        static_cast<int>(width),
                                                        static_cast<int>(height))))
        return false;
    // Bottom row first.
    uint8_t* pixels = packed_.data() + core::kInfoHeaderSize;
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(pixels + (height - 1 - y) * stride, scratch_.data() + y * roomy,
                    static_cast<size_t>(width * 3));
    return true;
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
