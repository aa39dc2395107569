// The average colour of each cell of a picture, for hosts that colour the
// characters of an ASCII text (a terminal, an HTML page). It reads and scales
// the picture through the same reader and the same smooth scaler as the
// picture-to-text conversion, so that cell (x, y) is the very pixel whose
// brightness chose the character at column x of line y.
#include "object.h"

#include "core/picture_reader.h"
#include "core/raster.h"
#include "core/render_text.h"

#include <vector>

extern "C" {

int glw_PictureCellColours(const char* path, int32_t columns, int32_t rows, int32_t* colours,
                           glw_error* err) {
    glw::abi::clearError(err);
    return glw::abi::guard(err, int{-1}, [&]() -> int {
        if (columns < 1 || rows < 1 || !colours) glw::raiseError(glw::kInvalidCall);
        if (int64_t{columns} * rows > glw::core::kMaxRasterPixels)
            glw::raiseError(glw::kOutOfMemory);
        auto source = glw::core::openPicture(path ? path : "");
        glw::core::RenderOptions options;
        options.grid = {columns, rows};
        glw::core::renderText(*source, "", options, [&](const glw::core::TextRow& row) {
            int32_t* out = colours + static_cast<size_t>(row.y) * columns;
            const uint8_t* rgb = row.rgb;
            for (int32_t x = 0; x < columns; ++x, rgb += 3)
                out[x] = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
            return true;
        });
        return 0;
    });
}

} // extern "C"
