// The AVI reader of the Windows video module over AVIFile.
#include "avifile_reader.h"

#include "avifile_support.h"
#include "core/bitmap_header.h"
#include "dib_frames.h"
#include "glw/windows_files.h"

#include <cstring>

namespace glw::vfw {

namespace {

// Rows of 24-bit pixels, whole 4-byte words.
int64_t strideOf(int64_t width) {
    return (width * 3 + 3) & ~int64_t{3};
}

} // namespace

AviFileReader::AviFileReader() {
    AVIFileInit();
    initialised_ = true;
}

AviFileReader::~AviFileReader() {
    if (frames_) AVIStreamGetFrameClose(frames_);
    if (stream_) AVIStreamRelease(stream_);
    if (file_) AVIFileRelease(file_);
    if (initialised_) AVIFileExit();
}

int32_t AviFileReader::open(const std::string& path, glw_video_stream& stream) {
    if (file_) return kAviErrBadParam;
    const std::wstring wide = widePath(path);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return kAviErrFileOpen;
    // The file a link reaches counts, not the link's own size.
    fileBytes_ = reachedFileSize(wide);
    if (fileBytes_ < 0) return kAviErrFileOpen;
    HRESULT hr = AVIFileOpenW(&file_, wide.c_str(), OF_READ | OF_SHARE_DENY_WRITE,
                              const_cast<CLSID*>(&kAviFileHandler));
    if (FAILED(hr)) {
        file_ = nullptr;
        // Whatever AVIFile found wrong, as the file is unreadable to it.
        return hr == AVIERR_MEMORY || hr == E_OUTOFMEMORY ? kAviErrMemory : kAviErrFileOpen;
    }
    hr = AVIFileGetStream(file_, &stream_, streamtypeVIDEO, 0);
    if (FAILED(hr) || !stream_) {
        stream_ = nullptr;
        return kAviErrUnsupported;
    }
    AVISTREAMINFOW info{};
    if (FAILED(AVIStreamInfoW(stream_, &info, sizeof info))) return kAviErrFileRead;
    suggestedBuffer_ = info.dwSuggestedBufferSize;
    // The frame size is the one of the stream's format (its bitmap header),
    // which the decompressor works from.
    LONG formatBytes = 0;
    const LONG start = AVIStreamStart(stream_);
    if (FAILED(AVIStreamReadFormat(stream_, start, nullptr, &formatBytes)) ||
        formatBytes < static_cast<LONG>(core::kInfoHeaderSize) || formatBytes > fileBytes_)
        return kAviErrBadFormat;
    format_.assign(static_cast<size_t>(formatBytes), 0);
    if (FAILED(AVIStreamReadFormat(stream_, start, format_.data(), &formatBytes)))
        return kAviErrFileRead;
    const core::BitmapInfoHeader h = core::decodeInfoHeader(format_.data());
    // Full frames are handed back by AVIStreamGetFrame as the chunk holds
    // them: each chunk must hold a whole frame of the format.
    if ((h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) && h.biWidth > 0 &&
        h.biBitCount > 0 && h.biHeight != INT32_MIN)
        fullFrameBytes_ = core::dibRowLength(h.biWidth, h.biBitCount) *
                          (h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight});
    described_.start = start;
    described_.length = AVIStreamLength(stream_);
    if (described_.length < 0) described_.length = 0;
    described_.width = h.biWidth;
    described_.height = h.biHeight == INT32_MIN ? 0 : h.biHeight < 0 ? -h.biHeight : h.biHeight;
    position_ = described_.start;
    stream = described_;
    return 0;
}

int32_t AviFileReader::openDecoder() {
    if (!stream_ || opened_) return kAviErrBadParam;
    const int64_t width = described_.width, height = described_.height;
    if (width <= 0 || height <= 0) return kAviErrBadFormat;
    // What the header declares is checked against the file before AVIFile
    // takes memory for it: the decoded frame, and the chunk buffer it
    // sizes by the header's largest chunk.
    if (width * height > glw_video_backed_frame_pixels(fileBytes_) ||
        strideOf(width) * height > INT32_MAX || suggestedBuffer_ > fileBytes_)
        return kAviErrBadFormat;
    // Full frames of a kind the module reads are read and widened here:
    // Wine 8.0's AVIStreamGetFrame hands those of another depth than asked
    // back as they are, labelled as asked.
    if (fullFrameBytes_ > 0) {
        glw_video_bitmap b{};
        std::memcpy(b.infoHeader, format_.data(), core::kInfoHeaderSize);
        b.info = format_.data();
        b.infoSize = format_.size();
        if (describeFormat(b, fullFrames_)) {
            ownFrames_ = opened_ = true;
            return 0;
        }
    }
    BITMAPINFOHEADER request{};
    request.biSize = sizeof request;
    request.biWidth = static_cast<LONG>(width);
    request.biHeight = static_cast<LONG>(height); // bottom-up
    request.biPlanes = 1;
    request.biBitCount = 24;
    request.biCompression = BI_RGB;
    request.biSizeImage = static_cast<DWORD>(strideOf(width) * height);
    frames_ = AVIStreamGetFrameOpen(stream_, &request);
    opened_ = frames_ != nullptr;
    return frames_ ? 0 : kAviErrNoCompressor;
}

const uint8_t* AviFileReader::frameAt(LONG at, int64_t chunkBytes) {
    const int64_t width = described_.width, height = described_.height;
    if (ownFrames_) {
        // The chunk as it is stored, widened to 24 bits here.
        chunk_.resize(static_cast<size_t>(chunkBytes));
        LONG bytes = 0, samples = 0;
        if (FAILED(AVIStreamRead(stream_, at, 1, chunk_.data(), static_cast<LONG>(chunkBytes),
                                 &bytes, &samples)) ||
            bytes < fullFrameBytes_)
            return nullptr;
        // 24-bit bottom-up frames are already in the form given.
        if (fullFrames_.header.biBitCount == 24 && fullFrames_.header.biCompression == BI_RGB &&
            !fullFrames_.topDown)
            return chunk_.data();
        DibSource source = fullFrames_;
        source.pixels = chunk_.data();
        convertFrame(source, static_cast<int32_t>(width), static_cast<int32_t>(height), 24,
                     converted_);
        return converted_.data();
    }
    const auto* got = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_, at));
    if (!got || got->biBitCount != 24 || got->biCompression != BI_RGB || got->biWidth != width ||
        got->biHeight != height || got->biSize < sizeof(BITMAPINFOHEADER) || got->biSize > 1024 ||
        got->biClrUsed > 256)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(got) + got->biSize + size_t{got->biClrUsed} * 4;
}

int32_t AviFileReader::next(const uint8_t** dib, size_t* size, int64_t* index) {
    if (!opened_) return kAviErrBadParam;
    *dib = nullptr;
    *size = 0;
    const int64_t width = described_.width, height = described_.height;
    const int64_t stride = strideOf(width);
    const int64_t end = described_.start + described_.length;
    while (position_ < end && position_ <= INT32_MAX) {
        // The next position the index holds, from here: a read past the
        // last indexed chunk stops the program under Wine's AVIFile, and a
        // header may announce billions of frames the file never had.
        const LONG found =
            AVIStreamFindSample(stream_, static_cast<LONG>(position_), FIND_NEXT | FIND_ANY);
        if (found < position_ || found >= end) {
            position_ = end;
            break;
        }
        position_ = found;
        const auto at = static_cast<LONG>(position_++);
        // An empty chunk is a dropped frame: it has no picture of its own.
        LONG bytes = 0, samples = 0;
        if (FAILED(AVIStreamRead(stream_, at, 1, nullptr, 0, &bytes, &samples)) || bytes <= 0 ||
            bytes > fileBytes_)
            continue;
        // A chunk of full frames shorter than a frame is passed over: the
        // frame would be read past its end.
        if (fullFrameBytes_ > 0 && bytes < fullFrameBytes_) continue;
        const uint8_t* bits = frameAt(at, bytes);
        if (!bits) continue;
        if (packed_.empty()) {
            packed_.resize(core::kInfoHeaderSize + static_cast<size_t>(stride * height));
            core::encodeInfoHeader(
                core::infoHeader24(static_cast<int32_t>(width), static_cast<int32_t>(height)),
                packed_.data());
        }
        std::memcpy(packed_.data() + core::kInfoHeaderSize, bits,
                    static_cast<size_t>(stride * height));
        *dib = packed_.data();
        *size = packed_.size();
        *index = at;
        return 0;
    }
    return 0;
}

} // namespace glw::vfw
