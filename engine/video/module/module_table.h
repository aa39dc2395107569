// What both video modules (FFmpeg's and the AVIFile one of Windows) need to
// fill the C table of video_module.h: the guard that keeps C++ exceptions
// inside the module, and the compression options as the writers take them.
#pragma once

#include "video/compression.h"
#include "video/module/video_module.h"

#include "glw/errors.h"

#include <new>

// The module's C table speaks the engine's error numbers.
static_assert(GLW_VIDEO_OUT_OF_MEMORY == glw::kOutOfMemory);
static_assert(GLW_VIDEO_INTERNAL_ERROR == glw::kInternalError);

namespace glw::module {

// Runs body: its answer, or a number for an exception that would cross the
// table (memory running out, anything else).
template <class F>
int32_t guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return GLW_VIDEO_OUT_OF_MEMORY;
    } catch (...) {
        return GLW_VIDEO_INTERNAL_ERROR;
    }
}

inline CompressionOptions compressionOptionsOf(const glw_video_compression& o) {
    CompressionOptions options;
    options.codec = o.codec ? o.codec : "";
    options.quality = o.quality;
    options.keyFrameEvery = o.keyFrameEvery;
    options.dataRate = o.dataRate;
    return options;
}

} // namespace glw::module
