// What the Windows video module's writer and reader share: the AVI error
// codes the engine knows, the AVI file handler and the answer a failed
// AVIFile call gives.
#pragma once

#include "video/avi_errors.h"

#include <cstdint>

#include <windows.h>

#include <vfw.h>

namespace glw::vfw {

using av::kAviErrBadFormat;
using av::kAviErrBadParam;
using av::kAviErrFileOpen;
using av::kAviErrFileRead;
using av::kAviErrFileWrite;
using av::kAviErrInternal;
using av::kAviErrMemory;
using av::kAviErrNoCompressor;
using av::kAviErrUnsupported;

// AVIFile's own handler of AVI files (CLSID_AVIFile), named so that a file
// is read or written as AVI whatever its name ends with.
inline constexpr CLSID kAviFileHandler = {0x00020000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A failed call's answer: its own AVI error code when it gives one, running
// out of memory as AVIERR_MEMORY, else the step's own code.
inline int32_t answerOf(HRESULT hr, int32_t otherwise) {
    const auto code = static_cast<uint32_t>(hr);
    if (code >= 0x80044000u + 100 && code <= 0x80044000u + 200) return static_cast<int32_t>(hr);
    if (hr == E_OUTOFMEMORY) return kAviErrMemory;
    return otherwise;
}

} // namespace glw::vfw
