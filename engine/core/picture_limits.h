// What every picture reader refuses, and how it says so: the error of an
// invalid picture (481) with one of a few short French reasons, whatever the
// library that found the fault (libjpeg, libpng and giflib speak English).
#pragma once

#include <cstdint>
#include <string>

namespace glw::core {

// The largest picture the engine reads, in pixels: that of the largest
// raster (1 GiB at 32 bits, kMaxRasterPixels). Readers that stream rows would cope with more,
// but a conversion of more pixels takes minutes, and no real file needs it.
constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

// The reasons, after "Image incorrecte (".
inline const char* const kReasonTruncated = "fichier tronqué";

// Raises the invalid picture error (481) with the reason in brackets.
[[noreturn]] void refusePicture(const std::string& why);

// Not a picture of that format at all, e.g. "ce n'est pas une image GIF".
[[noreturn]] void refuseNotAPicture(const char* format);
// Damaged data inside a picture of that format.
[[noreturn]] void refuseDamaged(const char* format);
// A variant of the format the engine does not read, e.g. "BMP 64 bits".
[[noreturn]] void refuseUnsupported(const std::string& variant);

// Refuses a declared size before anything of that size is allocated or
// decoded: no pixels, more than kMaxPicturePixels, or more than the file's
// bytes can hold at pixelsPerByte, the best that the format's compression
// reaches on a plain picture. bytesWhat says what bytes were counted when
// they are not the whole file ("de données d'image").
void checkDeclaredSize(int64_t width, int64_t height, uint64_t fileBytes, int64_t pixelsPerByte,
                       const char* bytesWhat = nullptr);

} // namespace glw::core
