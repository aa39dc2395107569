// On Windows every picture but a BMP is decoded by the Windows Imaging
// Component: JPEG, PNG and GIF behind the same factories the Linux build
// gives libjpeg, libpng and giflib (the table of picture_reader.cpp tells
// the format by its first bytes, as on Linux), and whatever else WIC knows
// (TIFF, ICO, ...) where Linux asks Qt's readers. A BMP stays the core's
// own reader on both.
//
// WIC reads the bytes through a stream over PictureBytes, so that a file
// and bytes in memory go the same way and the file is never opened again by
// its name. Each size is read from the header and checked as the Linux
// reader of that format checks it, before WIC sees the bytes: its decoders
// allocate the whole picture when they open it. Rows come out of a
// converter to 32-bit BGRA (the alpha is needed), a slice of rows at a
// time, and are blended over white as the Linux readers blend a
// transparent pixel. A GIF's first frame is drawn on its logical screen,
// the rest of the screen white, as giflib's reader does. A JPEG is decoded
// at full size (reduction 1): WIC's scaled decoding
// (IWICBitmapSourceTransform) is missing from Wine's decoder and from
// mingw-w64's headers.
#include "picture_formats.h"
#include "picture_limits.h"

#include "glw/errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

namespace glw::core {

namespace {

// The other formats, as the Linux build's Qt module counts them: past 16
// million pixels, one byte for every 4096.
constexpr int64_t kOtherPixelsPerByte = 4096;
constexpr int64_t kOtherFreePixels = int64_t{1} << 24;

enum class Kind { Jpeg, Png, Gif, Other };

const char* formatName(Kind kind) {
    switch (kind) {
    case Kind::Jpeg:
        return "JPEG";
    case Kind::Png:
        return "PNG";
    case Kind::Gif:
        return "GIF";
    default:
        return "d'image";
    }
}

// Releases a COM interface at the end of its scope.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    // Takes over a reference the caller holds.
    void attach(T* p) {
        reset();
        p_ = p;
    }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// COM on this thread for as long as the thread lives. A thread that already
// chose its apartment keeps it: WIC works in either.
void enterCom() {
    struct Apartment {
        bool entered = false;
        Apartment() {
            const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            entered = SUCCEEDED(hr);
        }
        ~Apartment() {
            if (entered) ::CoUninitialize();
        }
    };
    thread_local Apartment apartment;
}

// An IStream over the bytes of a picture, read only, by offset: WIC seeks
// back and forth, and the file's own stream is left where it is.
class BytesStream final : public IStream {
public:
    explicit BytesStream(const PictureBytes& bytes) : bytes_(bytes) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* out, ULONG n, ULONG* got) override {
        size_t done = 0;
        try {
            done = bytes_.readAt(at_, static_cast<uint8_t*>(out), n);
        } catch (...) {
            if (got) *got = 0;
            return STG_E_READFAULT;
        }
        at_ += done;
        if (got) *got = static_cast<ULONG>(done);
        return done == n ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* where) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(at_);
            break;
        case STREAM_SEEK_END:
            try {
                base = static_cast<int64_t>(bytes_.size());
            } catch (...) {
                return STG_E_SEEKERROR;
            }
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        const int64_t to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        at_ = static_cast<uint64_t>(to);
        if (where) where->QuadPart = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        try {
            stat->cbSize.QuadPart = bytes_.size();
        } catch (...) {
            return STG_E_ACCESSDENIED;
        }
        stat->grfMode = STGM_READ;
        return S_OK;
    }
    // Read only: nothing is ever written through this stream.
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~BytesStream() = default;
    PictureBytes bytes_;
    uint64_t at_ = 0;
    LONG references_ = 1;
};

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

class WicSource : public PictureSource {
public:
    WicSource(const PictureBytes& bytes, Kind kind) : kind_(kind) {
        cut_ = !endsWithItsMark(bytes, kind);
        // Before WIC sees the bytes: its decoders allocate a picture whole
        // as soon as they open it.
        checkDeclaredHeader(bytes);
        enterCom();
        check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(factory_.put())));
        stream_.attach(new BytesStream(bytes));
        const HRESULT opened = factory_->CreateDecoderFromStream(
            stream_.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder_.put());
        if (opened == WINCODEC_ERR_COMPONENTNOTFOUND)
            refusePicture(kind_ == Kind::Other
                              ? std::string("format d'image non reconnu")
                              : std::string("ce n'est pas une image ") + formatName(kind_));
        check(opened);
        check(decoder_->GetFrame(0, frame_.put()));
        UINT w = 0, h = 0;
        check(frame_->GetSize(&w, &h));
        frameWidth_ = static_cast<int>(std::min<UINT>(w, 0x7FFFFFFF));
        frameHeight_ = static_cast<int>(std::min<UINT>(h, 0x7FFFFFFF));
        pictureWidth_ = frameWidth_;
        pictureHeight_ = frameHeight_;
        if (kind_ == Kind::Gif) {
            // giflib's reader wants something after the first frame (another
            // frame, the trailer): WIC reads a lone frame without its end.
            UINT frames = 0;
            if (cut_ && SUCCEEDED(decoder_->GetFrameCount(&frames)) && frames <= 1)
                refusePicture(kReasonTruncated);
            pictureWidth_ = gifScreenWidth_;
            pictureHeight_ = gifScreenHeight_;
        }
        if (kind_ == Kind::Other) {
            // As the Linux build's Qt module counts: past 16 million pixels,
            // one byte of the file for every 4096.
            const int64_t pixels = int64_t{frameWidth_} * frameHeight_;
            checkDeclaredSize(frameWidth_, frameHeight_,
                              pixels > kOtherFreePixels ? bytes.size() : UINT64_MAX,
                              kOtherPixelsPerByte);
        }
    }

    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
        check(factory_->CreateFormatConverter(converter_.put()));
        check(converter_->Initialize(frame_.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom));
        // Slices of about 256 KiB: few calls, little memory.
        const size_t rowBytes = static_cast<size_t>(frameWidth_) * 4;
        sliceRows_ = static_cast<int>(
            std::clamp<size_t>((size_t{256} << 10) / std::max<size_t>(rowBytes, 1), 1, 1024));
        slice_.resize(rowBytes * static_cast<size_t>(sliceRows_));
    }

    void readRow(uint8_t* rgb) override {
        const int y = row_++;
        const int frameRow = y - top_;
        if (frameRow < 0 || frameRow >= frameHeight_ || left_ >= width_) {
            std::memset(rgb, 255, static_cast<size_t>(width_) * 3);
            return;
        }
        if (frameRow < sliceTop_ || frameRow >= sliceTop_ + sliceCount_) readSlice(frameRow);
        const uint8_t* bgra =
            slice_.data() + static_cast<size_t>(frameRow - sliceTop_) * frameWidth_ * 4;
        const int to = std::min(frameWidth_, width_ - left_);
        if (left_ > 0 || to < width_ - left_)
            std::memset(rgb, 255, static_cast<size_t>(width_) * 3);
        uint8_t* out = rgb + 3 * static_cast<size_t>(left_);
        for (int x = 0; x < to; ++x, bgra += 4, out += 3) {
            const int a = bgra[3];
            if (a == 255) {
                out[0] = bgra[2];
                out[1] = bgra[1];
                out[2] = bgra[0];
            } else {
                // Over white, rounded, as the Linux readers blend.
                out[0] = static_cast<uint8_t>((bgra[2] * a + 255 * (255 - a) + 127) / 255);
                out[1] = static_cast<uint8_t>((bgra[1] * a + 255 * (255 - a) + 127) / 255);
                out[2] = static_cast<uint8_t>((bgra[0] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }

private:
    // The size the header declares, checked as the Linux reader of the
    // format checks it: a JPEG's frame against its scan data, a PNG's
    // against its image data, a GIF's first frame and screen against the
    // file. Also where the GIF's frame lies on its screen.
    void checkDeclaredHeader(const PictureBytes& bytes) {
        switch (kind_) {
        case Kind::Jpeg:
            checkJpegHeader(bytes);
            break;
        case Kind::Png:
            checkPngSize(bytes);
            break;
        case Kind::Gif:
            checkGifHeader(bytes);
            break;
        default:
            break;
        }
    }

    void checkJpegHeader(const PictureBytes& bytes) {
        ByteWalk file(bytes);
        for (uint64_t at = 2;;) {
            at = file.nextFF(at);
            while (file.at(at) == 0xFF)
                ++at;
            const int marker = file.at(at++);
            if (marker < 0) refusePicture(kReasonTruncated);
            if (marker == 0xD9 || marker == 0xDA) return; // no frame: WIC says why
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00) continue;
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                               marker != 0xC8 && marker != 0xCC;
            uint8_t head[7];
            for (int i = 0; i < (frame ? 7 : 2); ++i) {
                const int b = file.at(at + i);
                if (b < 0) refusePicture(kReasonTruncated);
                head[i] = static_cast<uint8_t>(b);
            }
            if (frame) {
                const int height = head[3] << 8 | head[4], width = head[5] << 8 | head[6];
                // libjpeg refuses a frame of no pixels as bad data.
                if (width == 0 || height == 0) refuseDamaged("JPEG");
                checkDeclaredSize(width, height, jpegScanBytes(bytes), kJpegPixelsPerByte,
                                  "de données d'image");
                return;
            }
            at += static_cast<uint64_t>(head[0] << 8 | head[1]);
        }
    }

    void checkGifHeader(const PictureBytes& bytes) {
        ByteWalk file(bytes);
        auto word = [&file](uint64_t at) {
            const int low = file.at(at), high = file.at(at + 1);
            if (low < 0 || high < 0) refusePicture(kReasonTruncated);
            return high << 8 | low;
        };
        const int screenWidth = word(6), screenHeight = word(8);
        const int flags = file.at(10);
        if (flags < 0) refusePicture(kReasonTruncated);
        uint64_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u);
        for (;;) {
            const int type = file.at(at);
            if (type < 0) refusePicture(kReasonTruncated);
            if (type == 0x3B) refusePicture("GIF sans image");
            if (type == 0x2C) break;
            if (type != 0x21) refuseDamaged("GIF");
            at += 2; // the introducer and the label, then the sub-blocks
            for (;;) {
                const int length = file.at(at);
                if (length < 0) refusePicture(kReasonTruncated);
                at += 1 + static_cast<uint64_t>(length);
                if (length == 0) break;
            }
        }
        left_ = word(at + 1);
        top_ = word(at + 3);
        const int frameWidth = word(at + 5), frameHeight = word(at + 7);
        // A screen of no size: the frame's extent, as giflib's reader takes it.
        gifScreenWidth_ = screenWidth > 0 ? screenWidth : left_ + frameWidth;
        gifScreenHeight_ = screenHeight > 0 ? screenHeight : top_ + frameHeight;
        const uint64_t fileBytes = bytes.size();
        checkDeclaredSize(frameWidth, frameHeight, fileBytes, kGifPixelsPerByte);
        checkDeclaredSize(gifScreenWidth_, gifScreenHeight_, fileBytes, kGifPixelsPerByte);
    }

    // As libpng's reader checks a PNG: the rows at the file's own depth
    // must come out of the image data present, and an interlaced picture,
    // which that reader holds whole, must be backed again by it.
    void checkPngSize(const PictureBytes& bytes) {
        uint8_t header[29] = {}; // the signature, then the IHDR chunk
        const size_t got = bytes.readAt(0, header, sizeof header);
        if (got >= 16 && std::memcmp(header + 12, "IHDR", 4) != 0) refuseDamaged("PNG");
        if (got < sizeof header) refusePicture(kReasonTruncated);
        frameWidth_ = static_cast<int>(std::min<uint32_t>(be32(header + 16), 0x7FFFFFFF));
        frameHeight_ = static_cast<int>(std::min<uint32_t>(be32(header + 20), 0x7FFFFFFF));
        // libpng refuses a picture of no pixels as bad data.
        if (frameWidth_ == 0 || frameHeight_ == 0) refuseDamaged("PNG");
        const int depth = header[24], colourType = header[25];
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        const uint64_t data = pngImageDataBytes(bytes);
        checkDeclaredSize(frameWidth_, frameHeight_, data,
                          kPngPixelsPerByte / std::max(depth * channels, 1), "de données d'image");
        if (header[28] == 0) return;
        const bool alpha = (colourType & 4) != 0 || pngHasChunk(bytes, "tRNS");
        const uint64_t whole = uint64_t(frameWidth_) * uint64_t(frameHeight_) * (alpha ? 4 : 3);
        if (whole > std::max(kPngWholeFloor, data * kPngWholePerDataByte))
            refusePicture("image entrelacée trop grande pour ses données : " +
                          std::to_string(frameWidth_) + " x " + std::to_string(frameHeight_) +
                          " pixels en " + std::to_string(data) + " octets");
    }

    // Whether a chunk of that type comes before the PNG's image data.
    static bool pngHasChunk(const PictureBytes& bytes, const char* type) {
        ByteWalk file(bytes);
        for (uint64_t at = 8; at + 8 <= file.size();) {
            uint64_t length = 0;
            char name[4];
            for (int i = 0; i < 4; ++i)
                length = length << 8 | static_cast<uint64_t>(file.at(at + i) & 0xFF);
            for (int i = 0; i < 4; ++i)
                name[i] = static_cast<char>(file.at(at + 4 + i));
            if (std::memcmp(name, type, 4) == 0) return true;
            if (std::memcmp(name, "IDAT", 4) == 0 || std::memcmp(name, "IEND", 4) == 0) break;
            at += 12 + length; // length, type, data, checksum
        }
        return false;
    }

    void readSlice(int frameRow) {
        sliceTop_ = frameRow;
        sliceCount_ = std::min(sliceRows_, frameHeight_ - frameRow);
        const WICRect rect{0, sliceTop_, frameWidth_, sliceCount_};
        const UINT stride = static_cast<UINT>(frameWidth_) * 4;
        check(converter_->CopyPixels(&rect, stride, stride * static_cast<UINT>(sliceCount_),
                                     slice_.data()));
    }

    // Whether the bytes end as a whole picture of that format does: a JPEG
    // with its end of image, a PNG with its IEND chunk, a GIF with its
    // trailer. WIC says only that it failed; the Linux readers tell a picture
    // cut short from damaged data, and so does this.
    static bool endsWithItsMark(const PictureBytes& bytes, Kind kind) {
        std::string_view mark;
        switch (kind) {
        case Kind::Jpeg:
            mark = std::string_view("\xFF\xD9", 2);
            break;
        case Kind::Png:
            mark = std::string_view("IEND\xAE\x42\x60\x82", 8);
            break;
        case Kind::Gif:
            mark = std::string_view("\x3B", 1);
            break;
        default:
            return true;
        }
        const uint64_t size = bytes.size();
        if (size < mark.size()) return false;
        uint8_t tail[8] = {};
        if (bytes.readAt(size - mark.size(), tail, mark.size()) != mark.size()) return false;
        return std::memcmp(tail, mark.data(), mark.size()) == 0;
    }

    // A failed call: out of memory, or a picture WIC cannot read.
    void check(HRESULT hr) const {
        if (SUCCEEDED(hr)) return;
        if (hr == E_OUTOFMEMORY) raiseError(kOutOfMemory);
        if (cut_ || hr == STG_E_READFAULT || hr == HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) ||
            hr == WINCODEC_ERR_STREAMREAD || hr == WINCODEC_ERR_STREAMNOTAVAILABLE)
            refusePicture(kReasonTruncated);
        if (kind_ == Kind::Other) refusePicture("données d'image incorrectes ou tronquées");
        refuseDamaged(formatName(kind_));
    }

    Kind kind_;
    bool cut_ = false; // the bytes end before the format's end mark
    ComPtr<IWICImagingFactory> factory_;
    // Released in the reverse order: the decoder before the stream it reads.
    ComPtr<IStream> stream_;
    ComPtr<IWICBitmapDecoder> decoder_;
    ComPtr<IWICBitmapFrameDecode> frame_;
    ComPtr<IWICFormatConverter> converter_;
    int frameWidth_ = 0, frameHeight_ = 0, left_ = 0, top_ = 0;
    int gifScreenWidth_ = 0, gifScreenHeight_ = 0;
    int row_ = 0, sliceRows_ = 1, sliceTop_ = 0, sliceCount_ = 0;
    std::vector<uint8_t> slice_;
};

} // namespace

std::unique_ptr<PictureSource> openJpegPicture(const PictureBytes& bytes) {
    return std::make_unique<WicSource>(bytes, Kind::Jpeg);
}

std::unique_ptr<PictureSource> openPngPicture(const PictureBytes& bytes) {
    return std::make_unique<WicSource>(bytes, Kind::Png);
}

std::unique_ptr<PictureSource> openGifPicture(const PictureBytes& bytes) {
    return std::make_unique<WicSource>(bytes, Kind::Gif);
}

std::unique_ptr<PictureSource> openWicPicture(const PictureBytes& bytes) {
    return std::make_unique<WicSource>(bytes, Kind::Other);
}

} // namespace glw::core
