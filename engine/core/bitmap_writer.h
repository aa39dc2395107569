// Rasters saved as 24-bit Windows bitmaps.
#pragma once

#include "raster.h"

#include <cstdint>
#include <string>

namespace glw::core {

// Writes width x height colours (0x00BBGGRR, rows top first) as a 24-bit
// Windows bitmap, bottom row first, replacing any file of that name; on
// failure no partial file is left and the old file stays whole. Raises
// overflow (6) for a picture too large for the format's sizes, or the
// file's error (70, 76, 61, ...).
void saveBitmap(const int32_t* pixels, int width, int height, const std::string& path);
inline void saveBitmap(const Raster& raster, const std::string& path) {
    saveBitmap(raster.pixels.data(), raster.width, raster.height, path);
}

} // namespace glw::core
