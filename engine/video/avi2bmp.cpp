// Video to bitmaps: every frame of an AVI file's first video stream becomes a
// 24-bit BMP file named by its index.
#include "av_support.h"
#include "dib.h"
#include "video.h"
#include "video_messages.h"

#include "glw/messages.h"
#include "glw/paths.h"

#include <cstdio>

namespace glw {

namespace {

// The largest frame written as a bitmap, in pixels: 8192 x 8192, 192 MB at
// 24 bits, far above any real video's frames.
constexpr int64_t kMaxFramePixels = int64_t{1} << 26;

// The AVI file open for reading, its first video stream and the decoder of
// that stream; closed in the reverse order on every way out.
class AviReader {
public:
    AviReader() = default;
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;
    ~AviReader() { avformat_close_input(&format_); }

    int32_t open(const std::string& path) {
        av::quietLogs();
        // Only the AVI reader and only local files: a file that says it is
        // a playlist or names other files is not followed.
        const AVInputFormat* avi = av_find_input_format("avi");
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int ret = avformat_open_input(&format_, av::fileUrl(path).c_str(), avi, &options);
        av_dict_free(&options);
        if (ret < 0) return av::kAviErrFileOpen;
        if (avformat_find_stream_info(format_, nullptr) < 0) return av::kAviErrFileRead;
        return 0;
    }

    int32_t findVideoStream() {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream_ = format_->streams[i];
                return 0;
            }
        }
        return av::kAviErrUnsupported;
    }

    int64_t start() const {
        return stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    }

    // The number of frames the stream's header gives; -1 when the header
    // says none although the index holds some.
    int64_t length() const {
        if (stream_->nb_frames > 0) return stream_->nb_frames;
        return avformat_index_get_entries_count(stream_) > 0 ? -1 : 0;
    }

    int width() const { return stream_->codecpar->width; }
    int height() const { return stream_->codecpar->height; }

    bool openDecoder() {
        const AVCodec* decoder = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!decoder) return false;
        codec_.reset(avcodec_alloc_context3(decoder));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream_->codecpar) < 0)
            return false;
        codec_->pkt_timebase = stream_->time_base;
        codec_->thread_count = 0;
        // Frames the stream's header did not announce are bounded the same way.
        codec_->max_pixels = kMaxFramePixels;
        return avcodec_open2(codec_.get(), decoder, nullptr) >= 0;
    }

    // Calls deliver(frame, index) for each decoded frame in stream order
    // until it answers false. Packets that decode to nothing (dropped
    // frames, damaged data) deliver nothing.
    template <class F>
    void decodeAll(F&& deliver) {
        av::PacketPtr packet(av_packet_alloc());
        av::FramePtr frame(av_frame_alloc());
        if (!packet || !frame) throw std::bad_alloc();
        int64_t guess = start();
        auto drain = [&]() {
            while (avcodec_receive_frame(codec_.get(), frame.get()) == 0) {
                const int64_t ts = frame->best_effort_timestamp;
                const int64_t index = ts == AV_NOPTS_VALUE ? guess : ts;
                guess = index + 1;
                const bool more = deliver(frame.get(), index);
                av_frame_unref(frame.get());
                if (!more) return false;
            }
            return true;
        };
        while (av_read_frame(format_, packet.get()) >= 0) {
            const bool ours = packet->stream_index == stream_->index && packet->size > 0;
            const bool sent = ours && avcodec_send_packet(codec_.get(), packet.get()) >= 0;
            av_packet_unref(packet.get());
            if (sent && !drain()) return;
        }
        if (avcodec_send_packet(codec_.get(), nullptr) >= 0) drain();
    }

private:
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    av::CodecContextPtr codec_;
};

} // namespace

std::string frameFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%08lld.bmp", static_cast<long long>(index));
    return name;
}

bool Video::Avi2Bmp(const std::string& sFichierAVI, const std::string& sRepPourBMP) {
    AnnulationDemandee = false;
    bool result = true;
    const std::string dossier = withFinalSlash(sRepPourBMP);

    int32_t outcome = 0;
    {
        AviReader avi;
        outcome = avi.open(sFichierAVI);
        if (outcome == 0) outcome = avi.findVideoStream();
        const int64_t debut = outcome == 0 ? avi.start() : 0;
        const int64_t longueur = outcome == 0 ? avi.length() : 0;
        if (outcome == 0 && longueur < 0) outcome = av::kAviErrFileRead;
        if (outcome == 0) {
            // The requested format: 24 bits, bottom-up, rows of whole words.
            const int64_t width = avi.width(), height = avi.height();
            const int64_t stride = (width * 3 + 3) & ~int64_t{3};
            if (width > 0 && height > 0 && width * height > kMaxFramePixels) {
                // A few header bytes can declare frames of gigabytes: refused
                // before the frame or the decoder takes any memory.
                showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                            std::string(kFrameTooLarge) + " " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels\r\n" + sFichierAVI);
                result = false;
            } else if (width <= 0 || height <= 0 || stride > INT32_MAX ||
                       height > INT32_MAX / stride || !avi.openDecoder()) {
                showMessage(kIconInformation, kButtonsOk, kVideoTitle, kNoDecoder);
                result = false;
            } else {
                BitmapInfoHeader request;
                request.biSize = kInfoHeaderSize;
                request.biWidth = static_cast<int32_t>(width);
                request.biHeight = static_cast<int32_t>(height);
                request.biPlanes = 1;
                request.biBitCount = 24;
                const int64_t sizeImage = stride * height;
                request.biSizeImage = static_cast<uint32_t>(sizeImage);
                // Taken at the first decoded frame: a header alone, which a
                // few bytes can forge, never makes the frame's memory.
                std::vector<uint8_t> packed;

                FDIBPointer dib;
                av::Converter converter;
                av::Converter::Picture to;
                to.linesize[0] = -static_cast<int>(stride);
                to.width = static_cast<int>(width);
                to.height = static_cast<int>(height);
                to.format = AV_PIX_FMT_BGR24;
                avi.decodeAll([&](AVFrame* frame, int64_t i) {
                    if (i < debut || i > debut + longueur - 1) return true;
                    if (packed.empty()) {
                        packed.resize(kInfoHeaderSize + static_cast<size_t>(sizeImage));
                        encodeInfoHeader(request, packed.data());
                        to.data[0] = packed.data() + kInfoHeaderSize + (height - 1) * stride;
                    }
                    av::Converter::Picture from;
                    for (int p = 0; p < 4; ++p) {
                        from.data[p] = frame->data[p];
                        from.linesize[p] = frame->linesize[p];
                    }
                    from.width = frame->width;
                    from.height = frame->height;
                    from.format = AVPixelFormat(frame->format);
                    if (!converter.convert(from, to)) return true;
                    if (!dib.CreateFromPackedDIBPointer(packed.data(), packed.size())) return true;
                    const std::string nom = dossier + frameFileName(i);
                    if (!dib.WriteToFile(nom)) {
                        showMessage(kIconCritical, kButtonsOk, kVideoTitle,
                                    std::string(kFrameNotWritten) + "\r\n" + nom);
                        result = false;
                        return false;
                    }
                    float pourcentage = static_cast<float>(static_cast<double>(i + 1) * 100.0 /
                                                           static_cast<double>(longueur));
                    raiseProgressionAVI2BMP(pourcentage);
                    if (AnnulationDemandee) {
                        result = false;
                        return false;
                    }
                    return true;
                });
            }
        }
    }
    if (outcome != 0) {
        showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                    std::string(kAviUnreadable) + "\r\n" + sFichierAVI);
        result = false;
    }
    return result;
}

} // namespace glw
