/* The C entry points of libglwqtpicture.so, the module that reads the
 * picture formats libjpeg and libpng do not, through Qt's image readers, from
 * a file or from memory. The engine loads it only when it meets such a
 * picture. */
#ifndef GLW_QT_PICTURE_MODULE_H
#define GLW_QT_PICTURE_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a whole picture as rows of 8-bit red, green, blue, transparent
 * pixels blended over white. Returns 0 and a buffer to free with
 * glw_qtpicture_free, or -1 with a reason (UTF-8) in why. */
typedef int (*glw_qtpicture_read_fn)(const char* path, int32_t* width, int32_t* height,
                                     uint8_t** rgb, char* why, int whySize);
/* The same from size bytes in memory, read where they lie: the format is
 * told by the bytes alone. */
typedef int (*glw_qtpicture_read_memory_fn)(const uint8_t* data, int64_t size, int32_t* width,
                                            int32_t* height, uint8_t** rgb, char* why, int whySize);
typedef void (*glw_qtpicture_free_fn)(uint8_t* rgb);

/* The largest picture the module reads whole, in pixels (that of the
 * engine's largest raster): a file declaring more is refused before
 * anything is decoded. */
#define GLW_QTPICTURE_MAX_PIXELS (INT64_C(1) << 28)

#ifdef __cplusplus
}
#endif

#endif
