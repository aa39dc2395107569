// libglwvideo.so: the entry table of the video module (video_module.h) over
// the FFmpeg writer and reader. Every call runs under a guard: no C++
// exception leaves the module, memory running out comes back as a number.
#include "video_module.h"

#include "avi_reader.h"
#include "avi_writer.h"
#include "glyph_rasteriser.h"
#include "media_reader.h"
#include "module_table.h"

#include "glw/errors.h"

#include <memory>
#include <new>
#include <type_traits>

// Opaque handles for the C table: each one wraps exactly one C++ object, and the engine only
// passes it back.
struct glw_avi_writer {
    glw::AviWriter writer;
};
struct glw_avi_reader {
    glw::AviReader reader;
};
struct glw_media_reader {
    glw::MediaReader reader;
};

namespace {

using glw::module::guarded;

// A null pointer gives an empty span whatever size comes with it, so the writer never reads
// through a null pointer with a nonzero length.
glw::DibView viewOf(const glw_video_bitmap& b) {
    return {glw::core::decodeInfoHeader(b.infoHeader),
            {b.info, b.info ? b.infoSize : 0},
            {b.pixels, b.pixels ? b.pixelSize : 0}};
}

// Aggregate initialisation is positional: the order of these lambdas must follow the table's
// members in video_module.h, and the first member carries the table's size.
const glw_video_module_table kTable = {
    sizeof(glw_video_module_table),
    [](int32_t* count) noexcept -> const glw_video_codec* {
        try {
            // Failure comes back as a null list with count 0 rather than as an exception.
            return glw::availableCodecs(count);
        } catch (...) {
            *count = 0;
            return nullptr;
        }
    },
    []() noexcept -> glw_avi_writer* { return new (std::nothrow) glw_avi_writer; },
    [](glw_avi_writer* w, const char* path) {
        // Every entry below follows this pattern: the C++ call runs inside guarded, so an
        // exception comes back as GLW_VIDEO_OUT_OF_MEMORY or GLW_VIDEO_INTERNAL_ERROR.
        return guarded([&] { return w->writer.open(path); });
    },
    [](glw_avi_writer* w, int32_t width, int32_t height, int32_t rate) {
        return guarded([&] { return w->writer.createStream(width, height, rate); });
    },
    [](glw_avi_writer* w, const glw_video_compression* o) {
        return guarded(
            [&] { return w->writer.makeCompressedStream(glw::module::compressionOptionsOf(*o)); });
    },
    [](glw_avi_writer* w, const glw_video_bitmap* first) {
        return guarded([&] { return w->writer.setFormat(viewOf(*first)); });
    },
    [](glw_avi_writer* w, int64_t position, const glw_video_bitmap* bitmap) {
        return guarded([&] { return w->writer.write(position, viewOf(*bitmap)); });
    },
    [](glw_avi_writer* w) { return guarded([&] { return w->writer.release(); }); },
    [](glw_avi_writer* w) noexcept {
        // Completes the file if release was not called.
        (void)guarded([&] { return w->writer.release(); });
        // The writer is deleted even when the final release failed; that failure's number is
        // dropped.
        delete w;
    },
    []() noexcept -> glw_avi_reader* { return new (std::nothrow) glw_avi_reader; },
    [](glw_avi_reader* r, const char* path, glw_video_stream* stream) {
        return guarded([&] { return r->reader.open(path, *stream); });
    },
    [](glw_avi_reader* r) { return guarded([&] { return r->reader.openDecoder(); }); },
    [](glw_avi_reader* r, const uint8_t** dib, size_t* size, int64_t* index) {
        return guarded([&] { return r->reader.next(dib, size, index); });
    },
    [](glw_avi_reader* r) noexcept { delete r; },
    [](glw_avi_writer* w, int32_t width, int32_t height, int32_t rateNum, int32_t rateDen) {
        return guarded([&] {
            // Unlike the entry that takes a whole number of frames per second, this one passes the
            // rate as a fraction.
            return w->writer.createStream(width, height, AVRational{rateNum, rateDen});
        });
    },
    []() noexcept -> glw_media_reader* { return new (std::nothrow) glw_media_reader; },
    [](glw_media_reader* r, const char* path, glw_media_info* info) {
        return guarded([&] { return r->reader.open(path, *info); });
    },
    [](glw_media_reader* r, uint8_t* bgr, int32_t stride, int32_t* got) {
        return guarded([&] { return r->reader.next(bgr, stride, got); });
    },
    [](glw_media_reader* r) noexcept { return r->reader.damaged(); },
    [](glw_media_reader* r) noexcept { delete r; },
    [](const char* family, double pixelSize, const uint8_t* codes, size_t count,
       glw_glyph_set** set) {
        *set = nullptr;
        // The raster stays owned by the unique_ptr until it succeeds. On a failure or an exception
        // it is freed, and *set stays null.
        return guarded([&] {
            auto raster = std::make_unique<glw::GlyphRaster>();
            const int32_t outcome =
                glw::rasteriseGlyphs(family, pixelSize, glw::slotsOfCp1252(codes, count), *raster);
            // The set is the raster's first member: destroying goes back to it.
            if (outcome == 0) *set = &raster.release()->set;
            return outcome;
        });
    },
    [](glw_glyph_set* set) noexcept {
        // A raster is standard-layout: its first member's address is its own.
        static_assert(std::is_standard_layout_v<glw::GlyphRaster>);
        // This must receive only sets made by the glyph entries above; any other pointer does not
        // point to the start of a GlyphRaster.
        delete reinterpret_cast<glw::GlyphRaster*>(set);
    },
    [](glw_avi_writer* w, const char* path, const char* container) {
        // A null container falls back to "avi".
        return guarded([&] { return w->writer.open(path, container ? container : "avi"); });
    },
    [](const char* container, const char* codec) {
        return guarded([&]() -> int32_t {
            // A null container or codec answers 0 without asking the writer.
            return container && codec ? glw::AviWriter::containerTakes(container, codec) : 0;
        });
    },
    [](glw_avi_writer* w, const char* source) {
        // A null source is passed on as the empty string.
        return guarded([&] { return w->writer.addAudioFrom(source ? source : ""); });
    },
    [](glw_media_reader* r, uint8_t* bgr, int32_t stride, int32_t* got, double* start,
       double* duration) {
        return guarded([&] { return r->reader.next(bgr, stride, got, start, duration); });
    },
    [](glw_avi_writer* w) noexcept { w->writer.preferSubsampledChroma(); },
    [](glw_avi_writer* w) noexcept -> int32_t { return w->writer.yuvRange(); },
    [](glw_avi_writer* w, int64_t position, const uint8_t* const planes[3],
       const int32_t strides[3]) {
        return guarded([&] { return w->writer.writeYuv(position, planes, strides); });
    },
    [](const char* family, double pixelSize, const uint32_t* codePoints, glw_glyph_set** set) {
        *set = nullptr;
        return guarded([&] {
            // This reads exactly 256 code points: the caller's array must hold that many.
            std::array<char32_t, 256> slots{};
            for (size_t i = 0; i < slots.size(); ++i)
                slots[i] = codePoints[i];
            auto raster = std::make_unique<glw::GlyphRaster>();
            const int32_t outcome = glw::rasteriseGlyphs(family, pixelSize, slots, *raster);
            if (outcome == 0) *set = &raster.release()->set;
            return outcome;
        });
    },
};

} // namespace

// The engine states the table size it expects. It gets this table if the size is no larger than
// the module's, and null otherwise.
extern "C" __attribute__((visibility("default"))) const glw_video_module_table*
glw_video_module(uint32_t engineTableSize) {
    return engineTableSize <= sizeof(kTable) ? &kTable : nullptr;
}
