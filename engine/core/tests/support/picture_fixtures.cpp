#include "picture_fixtures.h"

#include "core/picture_reader.h"

namespace glw::test {

glw::core::Raster loadPictureFile(const std::string& path) {
    auto source = glw::core::openPicture(path);
    source->begin(0, 0);
    glw::core::Raster picture = glw::core::Raster::white(source->width(), source->height());
    glw::core::SourceRow rowStore(static_cast<size_t>(picture.width) * 3);
    uint8_t* row = rowStore.data();
    for (int y = 0; y < picture.height; ++y) {
        source->readRow(row);
        int32_t* out = picture.row(y);
        for (int x = 0; x < picture.width; ++x)
            out[x] = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    }
    return picture;
}

} // namespace glw::test
