// Text to picture in memory: the picture ConvASCIIVersImg would save for a
// text, handed to the caller row by row in 8-bit RGB, and no box, no file, no
// event: errors only in glw_error.
#include "object.h"

#include "core/raster.h"

#include <string>
#include <string_view>
#include <vector>

extern "C" {

int16_t glw_RenderPicture(const char* text, int64_t length, uint8_t bRendu, double dDeformeHauteur,
                          const char* ramp, glw_picture_row row, void* user, glw_error* err) {
    glw::abi::clearError(err);
    return glw::abi::guard(err, GLW_FALSE, [&]() -> int16_t {
        if (!row || length < 0 || (!text && length > 0)) glw::raiseError(glw::kInvalidCall);
        const std::string_view bytes(text ? text : "", static_cast<size_t>(length));
        glw::core::Raster raster;
        glw::Application painter;
        if (!painter.PeindreTexte(raster, bytes, bRendu, dDeformeHauteur, ramp ? ramp : "", false))
            return GLW_FALSE;
        const int width = raster.width, height = raster.height;
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            const int32_t* line = raster.row(y);
            uint8_t* p = rgb.data();
            for (int x = 0; x < width; ++x, p += 3) {
                const auto c = static_cast<uint32_t>(line[x]);
                p[0] = static_cast<uint8_t>(c);       // red
                p[1] = static_cast<uint8_t>(c >> 8);  // green
                p[2] = static_cast<uint8_t>(c >> 16); // blue
            }
            if (row(user, y, height, rgb.data(), width) != 0) return GLW_FALSE;
        }
        return GLW_TRUE;
    });
}

} // extern "C"
