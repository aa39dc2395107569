// The AVI writer of the Windows video module over AVIFile and the machine's
// installed compressors.
#include "avifile_writer.h"

#include "avifile_support.h"
#include "glw/windows_files.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>

namespace glw::vfw {

namespace {

// A compressor installed on this machine, as the writer names it.
struct Compressor {
    std::string name, label;
    DWORD fourcc = 0;
    DWORD flags = 0;      // ICINFO's VIDCF_*
    bool takes24 = false; // compresses 24-bit frames
    bool takes8 = false;  // compresses 8-bit frames
};

// The names and French labels of the compressors the engine knows; any
// other is named by its four-character code and labelled by its own
// description.
struct KnownCompressor {
    const char* fourcc; // lower case
    const char* name;
    const char* label;
};
const KnownCompressor kKnown[] = {
    {"msvc", "msvideo1", "Microsoft Video 1"},
    {"cram", "msvideo1", "Microsoft Video 1"},
    {"cvid", "cinepak", "Cinepak"},
    {"mrle", "msrle", "Microsoft RLE (images de 8 bits)"},
    {"mjpg", "mjpeg", "Motion JPEG"},
    {"xvid", "mpeg4", "MPEG-4 partie 2 (XVID)"},
    {"iv50", "indeo5", "Indeo 5"},
};

std::string lowerFourcc(DWORD fourcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
        s += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

std::string utf8Of(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The information block of a BI_RGB frame: its header, then its colour
// table.
std::vector<uint8_t> headerBytes(int32_t width, int32_t height, uint16_t bits,
                                 const std::vector<uint8_t>& table) {
    std::vector<uint8_t> out(core::kInfoHeaderSize + table.size(), 0);
    core::encodeInfoHeader(frameHeader(width, height, bits), out.data());
    if (!table.empty()) {
        core::put32(out.data() + 32, static_cast<uint32_t>(table.size() / 4));
        std::memcpy(out.data() + core::kInfoHeaderSize, table.data(), table.size());
    }
    return out;
}

// Whether the compressor takes frames of that information block.
bool compresses(HIC ic, const std::vector<uint8_t>& info) {
    return ICCompressQuery(ic, info.data(), nullptr) == ICERR_OK;
}

// The same for the machine's compressor of that code.
bool compressorTakes(DWORD fourcc, const std::vector<uint8_t>& info) {
    HIC ic = ICOpen(ICTYPE_VIDEO, fourcc, ICMODE_COMPRESS);
    if (!ic) return false;
    const bool takes = compresses(ic, info);
    ICClose(ic);
    return takes;
}

const std::vector<Compressor>& installedCompressors() {
    static const std::vector<Compressor> list = [] {
        std::vector<Compressor> out;
        ICINFO info{};
        info.dwSize = sizeof info;
        for (DWORD i = 0; ICInfo(ICTYPE_VIDEO, i, &info); ++i) {
            const DWORD fourcc = info.fccHandler;
            HIC ic = ICOpen(ICTYPE_VIDEO, fourcc, ICMODE_COMPRESS);
            if (!ic) continue;
            ICINFO full{};
            full.dwSize = sizeof full;
            ICGetInfo(ic, &full, sizeof full);
            Compressor c;
            c.fourcc = fourcc;
            c.flags = full.dwFlags;
            // Frames of 64 x 48 pixels, of 24 bits and of 8 bits with a
            // grey colour table.
            std::vector<uint8_t> grey(256 * 4);
            for (uint32_t g = 0; g < 256; ++g)
                core::put32(grey.data() + 4 * g, g * 0x010101u);
            c.takes24 = compresses(ic, headerBytes(64, 48, 24, {}));
            c.takes8 = compresses(ic, headerBytes(64, 48, 8, grey));
            ICClose(ic);
            const std::string code = lowerFourcc(fourcc);
            c.name = code;
            c.label = utf8Of(full.szDescription);
            for (const auto& k : kKnown)
                if (code == k.fourcc) {
                    c.name = k.name;
                    c.label = k.label;
                }
            if (c.label.empty()) c.label = code;
            // A compressor installed under two codes is listed once.
            const bool seen = std::any_of(out.begin(), out.end(),
                                          [&](const Compressor& o) { return o.name == c.name; });
            if (!c.name.empty() && c.name != "raw" && !seen) out.push_back(std::move(c));
            info = ICINFO{};
            info.dwSize = sizeof info;
        }
        return out;
    }();
    return list;
}

int32_t percentToQuality(int32_t quality) {
    // 0 to 100 as ICM's 0 to 10000; the engine's default is 75.
    const int32_t q = quality < 0 ? kDefaultQuality : std::min(quality, 100);
    return q * 100;
}

} // namespace

const glw_video_codec* availableCodecs(int32_t* count) {
    static const std::vector<glw_video_codec> list = [] {
        std::vector<glw_video_codec> out;
        out.push_back({"raw", "Images pleines (non compressées)", 0, 0, 0});
        for (const auto& c : installedCompressors())
            if (c.takes24)
                out.push_back({c.name.c_str(), c.label.c_str(), (c.flags & VIDCF_QUALITY) != 0,
                               (c.flags & VIDCF_TEMPORAL) != 0, (c.flags & VIDCF_CRUNCH) != 0});
        return out;
    }();
    *count = static_cast<int32_t>(list.size());
    return list.data();
}

DWORD compressorOf(const std::string& name) {
    for (const auto& c : installedCompressors())
        if (c.name == name && (c.takes24 || c.takes8)) return c.fourcc;
    return 0;
}

AviFileWriter::AviFileWriter() {
    AVIFileInit();
    initialised_ = true;
}

AviFileWriter::~AviFileWriter() {
    release();
    if (initialised_) AVIFileExit();
}

int32_t AviFileWriter::open(const std::string& path) {
    if (file_) return kAviErrBadParam;
    const std::wstring wide = widePath(path);
    if (wide.empty()) return kAviErrFileOpen;
    // The AVI handler whatever the name ends with: the engine writes into a
    // file of its own naming beside the target.
    const HRESULT hr = AVIFileOpenW(&file_, wide.c_str(), OF_CREATE | OF_WRITE,
                                    const_cast<CLSID*>(&kAviFileHandler));
    if (FAILED(hr)) {
        file_ = nullptr;
        return answerOf(hr, kAviErrFileOpen);
    }
    return 0;
}

int32_t AviFileWriter::createStream(int32_t width, int32_t height, int32_t rateNum,
                                    int32_t rateDen) {
    if (!file_ || stream_) return kAviErrBadParam;
    if (rateNum <= 0 || rateDen <= 0) return kAviErrBadParam;
    width_ = width;
    height_ = height == INT32_MIN ? 0 : height < 0 ? -height : height;
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = static_cast<DWORD>(rateDen);
    info.dwRate = static_cast<DWORD>(rateNum);
    info.dwQuality = static_cast<DWORD>(-1);
    if (width_ > 0 && height_ > 0 && int64_t{width_} * height_ <= GLW_VIDEO_MAX_FRAME_PIXELS) {
        info.rcFrame = {0, 0, width_, height_};
        info.dwSuggestedBufferSize =
            static_cast<DWORD>(core::dibRowLength(width_, 24) * int64_t{height_});
    }
    const HRESULT hr = AVIFileCreateStreamW(file_, &stream_, &info);
    if (FAILED(hr)) {
        stream_ = nullptr;
        return answerOf(hr, kAviErrInternal);
    }
    return 0;
}

int32_t AviFileWriter::chooseByDialog(HWND owner) {
    if (!stream_ || compressed_ || formatSet_ || dialogChose_) return kAviErrBadParam;
    chosen_ = AVICOMPRESSOPTIONS{};
    if (const wchar_t* answer = ::_wgetenv(L"GLW_COMPRESSION_ANSWER"); answer && *answer) {
        if (std::wcscmp(answer, L"cancel") == 0) return 0;
        if (std::wcscmp(answer, L"raw") == 0) {
            chosen_.fccType = streamtypeVIDEO;
            chosen_.fccHandler = comptypeDIB;
            dialogChose_ = true;
            return 1;
        }
    }
    AVICOMPRESSOPTIONS* options[1] = {&chosen_};
    PAVISTREAM streams[1] = {stream_};
    const INT_PTR answer =
        AVISaveOptions(owner, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, 1, streams, options);
    if (answer != 1) {
        // Whatever the dialog attached to the record goes with it.
        AVISaveOptionsFree(1, options);
        chosen_ = AVICOMPRESSOPTIONS{};
        // An answer of the dialog's own is an error code; one that is no
        // AVI error code (positive, or wider than one) is reported as such.
        if (answer > 1 || answer < INT32_MIN) return kAviErrUnsupported;
        return static_cast<int32_t>(answer);
    }
    dialogChose_ = dialogAttached_ = true;
    return 1;
}

int32_t AviFileWriter::compress(const CompressionOptions& options) {
    if (!stream_ || compressed_ || formatSet_) return kAviErrBadParam;
    if (options.codec == "raw") return 0;
    if (options.codec == kPlatformDialogCodec) {
        if (!dialogChose_) return kAviErrBadParam;
        // Full frames ("DIB ", or no compressor named) are written as they
        // are, with no compressor in front of the stream.
        const DWORD handler = chosen_.fccHandler;
        if (handler == 0 || handler == comptypeDIB) return 0;
        fourcc_ = handler;
        const HRESULT hr = AVIMakeCompressedStream(&compressed_, stream_, &chosen_, nullptr);
        if (FAILED(hr)) {
            compressed_ = nullptr;
            return hr == AVIERR_MEMORY ? kAviErrMemory : kAviErrNoCompressor;
        }
        return 0;
    }
    const DWORD fourcc = compressorOf(options.codec);
    if (!fourcc) return kAviErrNoCompressor;
    fourcc_ = fourcc;
    AVICOMPRESSOPTIONS o{};
    o.fccType = streamtypeVIDEO;
    o.fccHandler = fourcc;
    o.dwQuality = static_cast<DWORD>(percentToQuality(options.quality));
    o.dwFlags = AVICOMPRESSF_VALID;
    if (options.keyFrameEvery > 0) {
        o.dwKeyFrameEvery = static_cast<DWORD>(options.keyFrameEvery);
        o.dwFlags |= AVICOMPRESSF_KEYFRAMES;
    }
    if (options.dataRate > 0) {
        o.dwBytesPerSecond = static_cast<DWORD>(int64_t{options.dataRate} * 1000 / 8);
        o.dwFlags |= AVICOMPRESSF_DATARATE;
    }
    const HRESULT hr = AVIMakeCompressedStream(&compressed_, stream_, &o, nullptr);
    if (FAILED(hr)) {
        compressed_ = nullptr;
        return hr == AVIERR_MEMORY ? kAviErrMemory : kAviErrNoCompressor;
    }
    return 0;
}

int32_t AviFileWriter::setFormat(const glw_video_bitmap& first) {
    if (!stream_ || formatSet_) return kAviErrBadParam;
    DibSource source;
    if (!describeDib(first, source)) return kAviErrBadFormat;
    if (width_ <= 0 || height_ <= 0 || int64_t{width_} * height_ > GLW_VIDEO_MAX_FRAME_PIXELS)
        return kAviErrBadFormat;
    const core::BitmapInfoHeader& h = source.header;
    // Full frames are kept as 16 or 24 bits as the first bitmap is, any
    // other kind as 24 bits, the form every AVI player reads.
    bitCount_ =
        !compressed_ && h.biCompression == BI_RGB && (h.biBitCount == 16 || h.biBitCount == 24)
            ? h.biBitCount
            : 24;
    std::vector<uint8_t> table;
    if (compressed_) {
        // The compressor is asked first: a format it refuses leaves
        // AVIFile's compressed stream unable to take another. A compressor
        // of 8-bit frames (Microsoft RLE) takes 8-bit bitmaps with the first
        // one's colour table, at the stream's size.
        const auto takes = [&](uint16_t bits, const std::vector<uint8_t>& colours) {
            return compressorTakes(fourcc_, headerBytes(width_, height_, bits, colours));
        };
        if (!takes(24, table)) {
            if (h.biCompression != BI_RGB || h.biBitCount != 8 || source.width != width_ ||
                source.height != height_)
                return kAviErrBadFormat;
            table.resize(4 * source.paletteColours);
            for (size_t i = 0; i < source.paletteColours; ++i)
                core::put32(table.data() + 4 * i, source.palette[i]);
            if (!takes(8, table)) return kAviErrBadFormat;
            bitCount_ = 8;
        }
    }
    streamInfo_ = headerBytes(width_, height_, bitCount_, table);
    const HRESULT hr =
        AVIStreamSetFormat(compressed_ ? compressed_ : stream_, 0, streamInfo_.data(),
                           static_cast<LONG>(streamInfo_.size()));
    if (FAILED(hr)) return hr == AVIERR_MEMORY ? kAviErrMemory : kAviErrBadFormat;
    formatSet_ = true;
    return 0;
}

int32_t AviFileWriter::write(int64_t position, const glw_video_bitmap& bitmap) {
    if (!formatSet_) return kAviErrBadParam;
    const int64_t index = position - 1;
    // Each frame has one place in the stream, in order: nothing goes back.
    if (index < 0 || index <= lastIndex_ || index > INT32_MAX) return kAviErrBadParam;
    const core::BitmapInfoHeader h = core::decodeInfoHeader(bitmap.infoHeader);
    const int64_t stride = core::dibRowLength(width_, bitCount_);
    const size_t frameBytes = static_cast<size_t>(stride * height_);
    const uint8_t* data = bitmap.pixels;
    // A bitmap in the stream's own layout is written as it stands.
    const bool asItStands = h.biCompression == BI_RGB && h.biBitCount == bitCount_ &&
                            h.biWidth == width_ && h.biHeight == height_ && bitmap.pixels &&
                            bitmap.pixelSize >= frameBytes;
    if (bitCount_ == 8) {
        // Only bitmaps with the stream's colour table: the compressor's
        // frames cannot change it.
        const size_t tableBytes = streamInfo_.size() - core::kInfoHeaderSize;
        DibSource source;
        if (!asItStands || !describeDib(bitmap, source) || source.paletteColours * 4 != tableBytes)
            return kAviErrBadFormat;
        for (size_t i = 0; i < source.paletteColours; ++i)
            if (core::le32(streamInfo_.data() + core::kInfoHeaderSize + 4 * i) != source.palette[i])
                return kAviErrBadFormat;
    } else if (!asItStands) {
        DibSource source;
        if (!describeDib(bitmap, source)) return kAviErrBadFormat;
        convertFrame(source, width_, height_, bitCount_, frame_);
        data = frame_.data();
    }
    lastIndex_ = index;
    PAVISTREAM into = compressed_ ? compressed_ : stream_;
    const HRESULT hr = AVIStreamWrite(into, static_cast<LONG>(index), 1, const_cast<uint8_t*>(data),
                                      static_cast<LONG>(frameBytes),
                                      compressed_ ? 0 : AVIIF_KEYFRAME, nullptr, nullptr);
    return FAILED(hr) ? answerOf(hr, kAviErrFileWrite) : 0;
}

int32_t AviFileWriter::release() {
    if (released_) return 0;
    released_ = true;
    // The compressor gives its last frames to the stream, and the file is
    // written out as its last reference goes.
    if (compressed_) AVIStreamRelease(compressed_);
    if (stream_) AVIStreamRelease(stream_);
    if (file_) AVIFileRelease(file_);
    compressed_ = stream_ = nullptr;
    file_ = nullptr;
    if (dialogAttached_) {
        AVICOMPRESSOPTIONS* options[1] = {&chosen_};
        AVISaveOptionsFree(1, options);
        dialogAttached_ = false;
    }
    return 0;
}

} // namespace glw::vfw
