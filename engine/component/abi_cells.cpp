// The average colour of each cell of a picture, for hosts that colour the
// characters of an ASCII text (a terminal, an HTML page). It reads and scales
// the picture through the same reader and the same smooth scaler as the
// picture-to-text conversion, so that cell (x, y) is the very pixel whose
// brightness chose the character at column x of line y.
#include "object.h"

#include "application/picture_buffer.h"
#include "core/picture_reader.h"
#include "core/picture_scaler.h"

#include <vector>

extern "C" {

int glw_PictureCellColours(const char* path, int32_t columns, int32_t rows, int32_t* colours,
                           glw_error* err) {
    glw::abi::clearError(err);
    try {
        if (columns < 1 || rows < 1 || !colours) glw::raiseError(glw::kInvalidCall);
        if (int64_t{columns} * rows > glw::kMaxBufferPixels) glw::raiseError(glw::kOutOfMemory);
        auto source = glw::openPicture(path ? path : "");
        source->begin(columns, rows);
        glw::RowScaler scaler(source->width(), source->height(), columns, rows,
                              glw::ScaleFilter::Smooth, [&](int y, const uint8_t* rgb) {
                                  int32_t* out = colours + static_cast<size_t>(y) * columns;
                                  for (int32_t x = 0; x < columns; ++x, rgb += 3)
                                      out[x] = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
                              });
        glw::SourceRow row(static_cast<size_t>(source->width()) * 3);
        for (int y = 0; y < source->height(); ++y) {
            source->readRow(row.data());
            scaler.push(row.data());
        }
        return 0;
    } catch (const glw::BasicError& e) {
        glw::abi::setError(err, e.number(), e.what());
    } catch (const std::bad_alloc&) {
        glw::abi::setError(err, glw::kOutOfMemory,
                           glw::errorDescription(glw::kOutOfMemory).c_str());
    } catch (const std::exception& e) {
        glw::abi::setError(err, 51, (glw::errorDescription(51) + " : " + e.what()).c_str());
    }
    return -1;
}

} // extern "C"
