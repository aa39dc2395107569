// The platform's AVI error codes (MAKE_AVIERR), which the video conversions
// keep as the outcomes of their steps: the video module answers them, the
// engine chooses its messages by them.
#pragma once

#include <cstdint>

namespace glw::av {

inline constexpr int32_t aviError(int n) {
    return static_cast<int32_t>(0x80044000u + unsigned(n));
}
inline constexpr int32_t kAviErrUnsupported = aviError(101);
inline constexpr int32_t kAviErrBadFormat = aviError(102);
inline constexpr int32_t kAviErrMemory = aviError(103);
inline constexpr int32_t kAviErrInternal = aviError(104);
inline constexpr int32_t kAviErrBadParam = aviError(106);
inline constexpr int32_t kAviErrFileRead = aviError(109);
inline constexpr int32_t kAviErrFileWrite = aviError(110);
inline constexpr int32_t kAviErrFileOpen = aviError(111);
inline constexpr int32_t kAviErrNoCompressor = aviError(113);

} // namespace glw::av
