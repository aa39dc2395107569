// The video module's characters in a font: fontconfig finds the face,
// FreeType rasterises each character once into a cell of the face's size.
// Only faces of fixed pitch are taken, so that a text's columns stay
// columns: a named font that is missing or proportional gives way to the
// system's monospace face.
#include "glyph_rasteriser.h"

#include "glw/cp1252.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace glw {

namespace {

struct FaceFile {
    std::string path, family;
    int index = 0;
    bool monospace = false;
};

// fontconfig's best match for a pattern; nothing when there is no font at all.
bool match(FcPattern* pattern, FaceFile& out) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int spacing = FC_PROPORTIONAL;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
            out.family = reinterpret_cast<const char*>(family);
        if (FcPatternGetInteger(found, FC_INDEX, 0, &out.index) != FcResultMatch) out.index = 0;
        out.monospace = FcPatternGetInteger(found, FC_SPACING, 0, &spacing) == FcResultMatch &&
                        spacing == FC_MONO;
    }
    FcPatternDestroy(found);
    return ok;
}

struct LibraryDone {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDone {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDone>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDone>;

// Rounds a 26.6 fixed-point length to whole pixels.
int pixels(FT_Pos v) {
    return static_cast<int>((v + 32) >> 6);
}

} // namespace

std::array<char32_t, 256> slotsOfCp1252(const uint8_t* codes, size_t count) {
    std::array<char32_t, 256> slots{};
    for (size_t i = 0; i < count; ++i)
        slots[codes[i]] = codePointFromCp1252(codes[i]);
    return slots;
}

int32_t rasteriseGlyphs(const char* familyName, double pixelSize,
                        const std::array<char32_t, 256>& codePoints, GlyphRaster& out) {
    {
        // fontconfig's first call reads its configuration; once for the process.
        static std::once_flag initialised;
        std::call_once(initialised, [] { FcInit(); });
    }
    const std::string family = familyName ? familyName : "";
    glw_glyph_set& set = out.set;
    set = glw_glyph_set{};
    for (int32_t& a : set.advances)
        a = -1;

    FaceFile face;
    FcPattern* named = FcPatternCreate();
    if (!named) return GLW_VIDEO_OUT_OF_MEMORY;
    FcPatternAddString(named, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(named, FC_PIXEL_SIZE, pixelSize);
    const bool found = match(named, face);

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) return GLW_VIDEO_OUT_OF_MEMORY;
    LibraryPtr library(rawLibrary);
    auto open = [&](const FaceFile& f) -> FacePtr {
        FT_Face raw = nullptr;
        if (FT_New_Face(library.get(), f.path.c_str(), f.index, &raw) != 0) return nullptr;
        FacePtr p(raw);
        // A face of fixed pitch by fontconfig's word or by the font's own.
        if (!f.monospace && !FT_IS_FIXED_WIDTH(raw)) return nullptr;
        if (!FT_IS_SCALABLE(raw)) return nullptr;
        if (FT_Set_Pixel_Sizes(raw, 0, static_cast<FT_UInt>(std::lround(pixelSize))) != 0)
            return nullptr;
        return p;
    };
    FacePtr ft = found ? open(face) : nullptr;
    if (!ft) {
        FcPattern* mono = FcPatternCreate();
        if (!mono) return GLW_VIDEO_OUT_OF_MEMORY;
        FcPatternAddString(mono, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
        FcPatternAddInteger(mono, FC_SPACING, FC_MONO);
        FcPatternAddDouble(mono, FC_PIXEL_SIZE, pixelSize);
        if (match(mono, face)) ft = open(face);
        set.fellBack = 1;
    }
    if (!ft) return GLW_VIDEO_NO_FIXED_FACE;
    // The name cut on a character boundary of UTF-8.
    size_t n = std::min(face.family.size(), sizeof set.family - 1);
    while (n > 0 && n < face.family.size() && (face.family[n] & 0xC0) == 0x80)
        --n;
    std::memcpy(set.family, face.family.data(), n);
    set.family[n] = 0;

    const FT_Size_Metrics& m = ft->size->metrics;
    const int ascender = pixels(m.ascender);
    const int cellHeight = std::max(1, ascender - pixels(m.descender));
    // The cell is as wide as the face's advance; a character of another
    // width (a fallback glyph) is clipped or left with room.
    int cellWidth = 0;
    if (FT_Load_Char(ft.get(), 'M', FT_LOAD_DEFAULT) == 0) cellWidth = pixels(ft->glyph->advance.x);
    if (cellWidth <= 0) cellWidth = std::max(1, pixels(m.max_advance));
    set.cellWidth = cellWidth;
    set.cellHeight = cellHeight;

    for (size_t code = 0; code < codePoints.size(); ++code) {
        const char32_t cp = codePoints[code];
        // A character the face lacks is not drawn (FreeType would give the
        // face's box for missing characters).
        if (cp == 0 || FT_Get_Char_Index(ft.get(), cp) == 0 ||
            FT_Load_Char(ft.get(), cp, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = ft->glyph;
        set.advances[code] = pixels(g->advance.x);
        const FT_Bitmap& b = g->bitmap;
        if (b.width == 0 || b.rows == 0) continue;
        std::vector<uint8_t> cell(static_cast<size_t>(cellWidth) * cellHeight, 0);
        bool inked = false;
        for (unsigned row = 0; row < b.rows; ++row) {
            const int y = ascender - g->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= cellHeight) continue;
            const unsigned char* src = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
            for (unsigned col = 0; col < b.width; ++col) {
                const int x = g->bitmap_left + static_cast<int>(col);
                if (x < 0 || x >= cellWidth) continue;
                uint8_t a = 0;
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    a = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                else
                    a = src[col];
                cell[static_cast<size_t>(y) * cellWidth + x] = a;
                inked = inked || a != 0;
            }
        }
        if (inked) {
            out.masks[code] = std::move(cell);
            set.masks[code] = out.masks[code].data();
        }
    }
    return 0;
}

} // namespace glw
