# The core's sources that build for Linux and for Windows alike. Each build
# adds its picture decoders: libjpeg, libpng, giflib and Qt's readers on
# Linux (CMakeLists.txt here), the Windows Imaging Component on Windows
# (windows/CMakeLists.txt).
set(GLW_CORE_SOURCES
    bitmap_reader.cpp
    bmp_source.cpp
    picture_bytes.cpp
    picture_limits.cpp
    picture_reader.cpp
    picture_walks.cpp
    picture_scaler.cpp
    raster.cpp
    bitmap_writer.cpp
    character_lookup.cpp
    render_text.cpp
    tone.cpp
    ramp.cpp
    shape_match.cpp
    likeness_style.cpp
    default_glyphs.cpp
)
