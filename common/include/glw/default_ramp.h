// The ramp of characters an empty ramp stands for everywhere (the engine's
// conversions, the video presets, the hosts), darkest first.
#pragma once

namespace glw {

inline constexpr char kDefaultRamp[] = "MH:. ";

} // namespace glw
