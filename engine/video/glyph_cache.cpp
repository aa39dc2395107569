#include "glyph_cache.h"

#include "video_module_client.h"

#include "glw/errors.h"

#include <cmath>
#include <memory>

namespace glw {

GlyphCache::GlyphCache(const std::string& family, double points, const std::string& codes) {
    advances_.fill(-1);
    const double pixelSize = points * 96.0 / 72.0;
    if (!(pixelSize >= 1) || pixelSize > 1000) raiseError(kInvalidPropertyValue);

    const glw_video_module_table& module = videoModule();
    glw_glyph_set* raw = nullptr;
    const int32_t outcome =
        module.glyphsCreate(family.c_str(), pixelSize,
                            reinterpret_cast<const uint8_t*>(codes.data()), codes.size(), &raw);
    const auto destroy = [&module](glw_glyph_set* s) { module.glyphsDestroy(s); };
    const std::unique_ptr<glw_glyph_set, decltype(destroy)> set(raw, destroy);
    if (outcome == GLW_VIDEO_NO_FIXED_FACE)
        raiseError(kFileNotFound,
                   "Aucune police à chasse fixe sur cette machine pour remplacer « " + family +
                       " » (paquet fonts-dejavu-core ou fonts-liberation)");
    if (outcome == GLW_VIDEO_OUT_OF_MEMORY || (outcome == 0 && !set)) raiseError(kOutOfMemory);
    if (outcome != 0) raiseError(outcome);

    cellWidth_ = set->cellWidth;
    cellHeight_ = set->cellHeight;
    family_ = set->family;
    fellBack_ = set->fellBack != 0;
    const size_t cell = static_cast<size_t>(cellWidth_) * static_cast<size_t>(cellHeight_);
    for (int code = 0; code < 256; ++code) {
        advances_[code] = set->advances[code];
        if (set->masks[code]) masks_[code].assign(set->masks[code], set->masks[code] + cell);
    }
}

} // namespace glw
