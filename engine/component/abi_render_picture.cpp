// Text to picture in memory: the picture ConvASCIIVersImg would save for a
// text, handed to the caller row by row in 8-bit RGB, and no box, no file, no
// event: errors only in glw_error.
#include "object.h"

#include "application/picture_buffer.h"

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
        // A buffer of the call's own: the thread's buffer belongs to the
        // methods of the objects made on it.
        glw::PictureBuffer buffer;
        glw::Application painter;
        if (!painter.PeindreTexte(buffer, bytes, bRendu, dDeformeHauteur, ramp ? ramp : "", false))
            return GLW_FALSE;
        const int width = buffer.width(), height = buffer.height();
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            uint8_t* p = rgb.data();
            for (int x = 0; x < width; ++x, p += 3) {
                const auto c = static_cast<uint32_t>(buffer.pixel(x, y));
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
