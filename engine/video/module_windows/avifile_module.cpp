// The video module's entry table (video/module/video_module.h) on Windows,
// over the platform's AVIFile interface: AVI files written by the machine's
// installed compressors and read by its decompressors. Every call runs under
// a guard: no C++ exception leaves the module, memory running out comes back
// as a number.
//
// AVIFile has no reader of other containers, no sound to carry over and no
// 4:2:0 frames, and the module no glyph rasteriser: those members answer
// AVIERR_UNSUPPORTED (or what their documentation gives for "none"), never
// NULL, which the engine would call.
#include "avifile_module.h"
#include "avifile_reader.h"
#include "avifile_support.h"
#include "avifile_writer.h"
#include "video/module/module_table.h"

#include "glw/errors.h"

#include <new>

struct glw_avi_writer {
    glw::vfw::AviFileWriter writer;
};
struct glw_avi_reader {
    glw::vfw::AviFileReader reader;
};
// The media reader of any file is FFmpeg's: on Windows it opens nothing.
struct glw_media_reader {};

namespace {

using glw::module::guarded;

using glw::vfw::kAviErrBadParam;
using glw::vfw::kAviErrUnsupported;

const glw_video_module_table kTable = {
    sizeof(glw_video_module_table),
    [](int32_t* count) noexcept -> const glw_video_codec* {
        try {
            return glw::vfw::availableCodecs(count);
        } catch (...) {
            *count = 0;
            return nullptr;
        }
    },
    []() noexcept -> glw_avi_writer* { return new (std::nothrow) glw_avi_writer; },
    [](glw_avi_writer* w, const char* path) {
        return guarded([&] { return path ? w->writer.open(path) : kAviErrBadParam; });
    },
    [](glw_avi_writer* w, int32_t width, int32_t height, int32_t rate) {
        return guarded([&] { return w->writer.createStream(width, height, rate, 1); });
    },
    [](glw_avi_writer* w, const glw_video_compression* o) {
        return guarded([&] { return w->writer.compress(glw::module::compressionOptionsOf(*o)); });
    },
    [](glw_avi_writer* w, const glw_video_bitmap* first) {
        return guarded([&] { return w->writer.setFormat(*first); });
    },
    [](glw_avi_writer* w, int64_t position, const glw_video_bitmap* bitmap) {
        return guarded([&] { return w->writer.write(position, *bitmap); });
    },
    [](glw_avi_writer* w) { return guarded([&] { return w->writer.release(); }); },
    [](glw_avi_writer* w) noexcept {
        // Completes the file if release was not called.
        (void)guarded([&] { return w->writer.release(); });
        delete w;
    },
    []() noexcept -> glw_avi_reader* { return new (std::nothrow) glw_avi_reader; },
    [](glw_avi_reader* r, const char* path, glw_video_stream* stream) {
        return guarded([&] { return path ? r->reader.open(path, *stream) : kAviErrBadParam; });
    },
    [](glw_avi_reader* r) { return guarded([&] { return r->reader.openDecoder(); }); },
    [](glw_avi_reader* r, const uint8_t** dib, size_t* size, int64_t* index) {
        return guarded([&] { return r->reader.next(dib, size, index); });
    },
    [](glw_avi_reader* r) noexcept { delete r; },
    [](glw_avi_writer* w, int32_t width, int32_t height, int32_t rateNum, int32_t rateDen) {
        return guarded([&] { return w->writer.createStream(width, height, rateNum, rateDen); });
    },
    // The media reader: AVIFile reads AVI files only, through the reader
    // above; a media reader is made, and opens nothing.
    []() noexcept -> glw_media_reader* { return new (std::nothrow) glw_media_reader; },
    [](glw_media_reader*, const char*, glw_media_info*) { return kAviErrUnsupported; },
    [](glw_media_reader*, uint8_t*, int32_t, int32_t* got) {
        *got = 0;
        return kAviErrUnsupported;
    },
    [](glw_media_reader*) noexcept -> int32_t { return 0; },
    [](glw_media_reader* r) noexcept { delete r; },
    // No glyph rasteriser in this module.
    [](const char*, double, const uint8_t*, size_t, glw_glyph_set** set) {
        *set = nullptr;
        return kAviErrUnsupported;
    },
    [](glw_glyph_set*) noexcept {},
    // AVI files only.
    [](glw_avi_writer* w, const char* path, const char* container) {
        return guarded([&] {
            const std::string name = container ? container : "avi";
            if (name != "avi") return kAviErrUnsupported;
            return path ? w->writer.open(path) : kAviErrBadParam;
        });
    },
    [](const char* container, const char* codec) {
        return guarded([&]() -> int32_t {
            if (!container || !codec) return 0;
            const std::string c = codec;
            if (c != "raw" && !glw::vfw::compressorOf(c)) return -1;
            return std::string(container) == "avi" ? 1 : 0;
        });
    },
    // No sound: AVIFile has no decoder of another file's sound to carry it
    // over; the video is written without it.
    [](glw_avi_writer*, const char*) { return GLW_VIDEO_AUDIO_UNREADABLE; },
    [](glw_media_reader*, uint8_t*, int32_t, int32_t* got, double* start, double* duration) {
        *got = 0;
        *start = *duration = 0;
        return kAviErrUnsupported;
    },
    // No 4:2:0 planes: frames are always given as bitmaps.
    [](glw_avi_writer*) noexcept {},
    [](glw_avi_writer*) noexcept -> int32_t { return -1; },
    [](glw_avi_writer*, int64_t, const uint8_t* const[3], const int32_t[3]) {
        return kAviErrUnsupported;
    },
    // No glyph rasteriser in this module.
    [](const char*, double, const uint32_t*, glw_glyph_set** set) {
        *set = nullptr;
        return kAviErrUnsupported;
    },
};

} // namespace

extern "C" const glw_video_module_table* glw_video_module(uint32_t engineTableSize) {
    return engineTableSize <= sizeof(kTable) ? &kTable : nullptr;
}

extern "C" int32_t glw_avifile_writer_choose(glw_avi_writer* w, void* ownerWindow) {
    return guarded([&] { return w->writer.chooseByDialog(static_cast<HWND>(ownerWindow)); });
}
