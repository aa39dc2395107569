#include "av_support.h"

#include "video_module.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace glw::av {

namespace {

// The largest picture decoded on several frame threads at once: 2048 x 2048
// (12 MiB in 4:2:0 for each thread's picture).
constexpr int64_t kFrameThreadedPixels = int64_t{2048} * 2048;

} // namespace

void quietLogs() {
    av_log_set_level(AV_LOG_QUIET);
}

std::string fileUrl(const std::string& path) {
    return "file:" + path;
}

namespace {

// Plain containers and pictures only: playlists and concatenation lists
// (hls, concat, dash ...) would make FFmpeg open files the user never named.
constexpr char kFormats[] = "avi,mov,mp4,matroska,webm,gif,flv,mpeg,mpegts,ogg,asf,nut,"
                            "image2,png_pipe,jpeg_pipe,bmp_pipe,webp_pipe,tiff_pipe,gif_pipe,"
                            "ppm_pipe,pgm_pipe,pam_pipe,qoi_pipe,yuv4mpegpipe,ivf,h264,hevc,"
                            "m4v,mjpeg,wav,mp3,flac,aiff,w64";

} // namespace

int32_t openInput(const std::string& path, AVFormatContext** format) {
    *format = avformat_alloc_context();
    if (!*format) throw std::bad_alloc();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    // The file named, and only it: the picture reader takes "%d" (or a
    // glob) in a name for a numbered series of other files, the QuickTime
    // reader can fetch tracks from files its references name. Both off.
    av_dict_set(&options, "pattern_type", "none", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const int ret = avformat_open_input(format, fileUrl(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) return kAviErrFileOpen; // *format is freed on failure
    if (findStreamInfo(*format) < 0) return kAviErrFileRead;
    return 0;
}

int64_t startOf(const AVStream* stream) {
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

int64_t backedFramePixels(AVFormatContext* format) {
    const int64_t bytes = format && format->pb ? avio_size(format->pb) : -1;
    return glw_video_backed_frame_pixels(bytes > 0 ? bytes : 0);
}

int findStreamInfo(AVFormatContext* format) {
    const std::string limit = std::to_string(backedFramePixels(format));
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (auto& o : options)
        av_dict_set(&o, "max_pixels", limit.c_str(), 0);
    // The sizes the container declares, which a decoder that refused them
    // leaves at 0: callers refuse them with their own reasons.
    std::vector<std::pair<int, int>> declared;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        declared.emplace_back(format->streams[i]->codecpar->width,
                              format->streams[i]->codecpar->height);
    const int ret = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
    for (auto& o : options)
        av_dict_free(&o);
    for (unsigned i = 0; i < format->nb_streams && i < declared.size(); ++i) {
        AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->width <= 0 && par->height <= 0) {
            par->width = declared[i].first;
            par->height = declared[i].second;
        }
    }
    return ret;
}

CodecContextPtr openDecoder(const AVStream* stream, int64_t maxPixels) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec) throw std::bad_alloc();
    if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = 0;
    // Each frame thread holds a picture of its own: large pictures are
    // decoded one at a time (threads within the picture only), so that
    // the decoder's frames in flight stay within a few tens of megabytes.
    const int64_t pixels = int64_t{stream->codecpar->width} * stream->codecpar->height;
    if (pixels > kFrameThreadedPixels) codec->thread_type = FF_THREAD_SLICE;
    codec->max_pixels = GLW_VIDEO_MAX_FRAME_PIXELS;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    // Opened for the size the stream declares, which the caller checks and
    // refuses with its reasons; no frame it decodes may then be larger than
    // the file backs.
    codec->max_pixels = std::min<int64_t>(maxPixels, GLW_VIDEO_MAX_FRAME_PIXELS);
    return codec;
}

namespace {

void noFree(void*, uint8_t*) {}

// Lends the caller's picture to an AVFrame without copying it: a buffer
// reference that frees nothing, so that swscale takes it as it stands.
bool lend(AVFrame* frame, const Converter::Picture& p) {
    av_frame_unref(frame);
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = const_cast<uint8_t*>(p.data[i]);
        frame->linesize[i] = p.linesize[i];
    }
    frame->width = p.width;
    frame->height = p.height;
    frame->format = p.format;
    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(p.data[0]), 1, noFree, nullptr, 0);
    return frame->buf[0] != nullptr;
}

bool sameShape(const Converter::Picture& a, const Converter::Picture& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format;
}

} // namespace

Converter::Picture Converter::Picture::of(const AVFrame& frame) {
    Picture p;
    for (int i = 0; i < 4; ++i) {
        p.data[i] = frame.data[i];
        p.linesize[i] = frame.linesize[i];
    }
    p.width = frame.width;
    p.height = frame.height;
    p.format = AVPixelFormat(frame.format);
    return p;
}

Converter::Picture Converter::Picture::bgr(uint8_t* rows, int stride, int width, int height) {
    Picture p;
    p.data[0] = rows;
    p.linesize[0] = stride;
    p.width = width;
    p.height = height;
    p.format = AV_PIX_FMT_BGR24;
    return p;
}

bool Converter::convert(const Picture& from, const Picture& to) {
    // Same size and format: rows are copied as they stand (swscale's slice
    // threads make this copy slower, not faster).
    if (sameShape(from, to) && from.format != AV_PIX_FMT_PAL8) {
        uint8_t* dst[4];
        int dstLinesize[4];
        for (int i = 0; i < 4; ++i) {
            dst[i] = const_cast<uint8_t*>(to.data[i]);
            dstLinesize[i] = to.linesize[i];
        }
        av_image_copy(dst, dstLinesize, const_cast<const uint8_t**>(from.data), from.linesize,
                      from.format, from.width, from.height);
        return true;
    }
    if (!src_ || !dst_) return false;
    if (!sws_ || !sameShape(from, from_) || !sameShape(to, to_)) {
        sws_.reset(sws_alloc_context());
        if (!sws_) return false;
        SwsContext* c = sws_.get();
        av_opt_set_int(c, "srcw", from.width, 0);
        av_opt_set_int(c, "srch", from.height, 0);
        av_opt_set_int(c, "src_format", from.format, 0);
        av_opt_set_int(c, "dstw", to.width, 0);
        av_opt_set_int(c, "dsth", to.height, 0);
        av_opt_set_int(c, "dst_format", to.format, 0);
        av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(c, "threads", 0, 0); // one slice per core
        if (sws_init_context(c, nullptr, nullptr) < 0) {
            sws_.reset();
            return false;
        }
        from_ = from;
        to_ = to;
    }
    if (!lend(src_.get(), from) || !lend(dst_.get(), to)) return false;
    const bool ok = sws_scale_frame(sws_.get(), dst_.get(), src_.get()) >= 0;
    av_frame_unref(src_.get());
    av_frame_unref(dst_.get());
    return ok;
}

} // namespace glw::av
