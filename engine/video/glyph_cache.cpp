/*
 * Maps a set of characters onto the 256 bytes a glyph cache draws from, then rasterises such a
 * byte table once through the video module into per-byte coverage masks and advances. GlyphSlots
 * puts each Windows-1252 character at its own byte and every other character into the free bytes
 * from 1 upward, keeping a sorted list so lookups are fast. Its codePoints() table is the shape
 * GlyphCache takes as slots.
 */
#include "glyph_cache.h"

#include "video_module_client.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace glw {

GlyphSlots::GlyphSlots(const std::u32string& characters) {
    // Bytes that no Windows-1252 character of the set claims keep '?', and that includes the bytes
    // later given to characters outside the code page.
    textBytes_.fill('?');
    // A cell of no character of the set (the blank a shape set adds) is
    // blank in the text as on the picture.
    textBytes_[0] = ' ';
    // The characters of Windows-1252 first, at their own bytes.
    std::u32string others;
    for (const char32_t c : characters) {
        const int code = cp1252FromCodePoint(c);
        // A repeated Windows-1252 character lands on the same byte again. A character without a
        // code (at most 0) goes to the others, where NUL and repeats are dropped.
        if (code > 0) {
            codePoints_[static_cast<size_t>(code)] = c;
            textBytes_[static_cast<size_t>(code)] = static_cast<char>(code);
        } else if (c != 0 && others.find(c) == std::u32string::npos) {
            others += c;
        }
    }
    // Then the others, at the bytes left, in order.
    size_t next = 1;
    for (const char32_t c : others) {
        // The scan resumes where it stopped. The byte just taken is no longer 0, so the next
        // character moves past it.
        while (next < codePoints_.size() && codePoints_[next] != 0)
            ++next;
        if (next == codePoints_.size()) {
            // own counts the Windows-1252 characters placed, so the message reports the set's
            // total of distinct characters.
            const auto own = std::count_if(codePoints_.begin(), codePoints_.end(),
                                           [](char32_t p) { return p != 0; }) -
                             static_cast<ptrdiff_t>(others_.size());
            raiseError(kInvalidPropertyValue,
                       "Trop de caractères différents à dessiner : " +
                           std::to_string(own + static_cast<ptrdiff_t>(others.size())) +
                           " (255 au plus), dont " + namedCharacters(others));
        }
        codePoints_[next] = c;
        others_.emplace_back(c, static_cast<unsigned char>(next));
    }
    // The pairs compare by character first, so of() can binary-search this list.
    std::sort(others_.begin(), others_.end());
}

unsigned char GlyphSlots::of(char32_t c) const {
    const int code = cp1252FromCodePoint(c);
    // A character from outside the code page may have been placed at this byte, so the byte counts
    // only when it holds c itself.
    if (code > 0)
        return codePoints_[static_cast<size_t>(code)] == c ? static_cast<unsigned char>(code) : 0;
    const auto it = std::lower_bound(others_.begin(), others_.end(),
                                     std::pair{c, static_cast<unsigned char>(0)});
    return it != others_.end() && it->first == c ? it->second : 0;
}

GlyphCache::GlyphCache(const std::string& family, double points,
                       const std::array<char32_t, 256>& slots) {
    advances_.fill(-1);
    // At 96 pixels per inch, 12 points gives 16 pixels.
    const double pixelSize = points * 96.0 / 72.0;
    // The negated test refuses a NaN size as well as one under a pixel.
    if (!(pixelSize >= 1) || pixelSize > 1000) raiseError(kInvalidPropertyValue);

    const glw_video_module_table& module = videoModule();
    glw_glyph_set* raw = nullptr;
    std::array<uint32_t, 256> codePoints{};
    for (size_t i = 0; i < slots.size(); ++i)
        codePoints[i] = static_cast<uint32_t>(slots[i]);
    const int32_t outcome =
        module.glyphsCreateOf(family.c_str(), pixelSize, codePoints.data(), &raw);
    const auto destroy = [&module](glw_glyph_set* s) { module.glyphsDestroy(s); };
    // The module's set is destroyed on every way out, the raises below included.
    const std::unique_ptr<glw_glyph_set, decltype(destroy)> set(raw, destroy);
    if (outcome == GLW_VIDEO_NO_FIXED_FACE)
        raiseError(kFileNotFound,
                   "Aucune police à chasse fixe sur cette machine pour remplacer « " + family +
                       " » (paquet fonts-dejavu-core ou fonts-liberation)");
    // A success that delivers no set is treated as running out of memory.
    if (outcome == GLW_VIDEO_OUT_OF_MEMORY || (outcome == 0 && !set)) raiseError(kOutOfMemory);
    if (outcome != 0) raiseError(outcome);

    cellWidth_ = set->cellWidth;
    cellHeight_ = set->cellHeight;
    family_ = set->family;
    fellBack_ = set->fellBack != 0;
    // Each mask the module hands back holds cell bytes. A byte without a mask keeps an empty
    // vector, so mask() gives null for it.
    const size_t cell = static_cast<size_t>(cellWidth_) * static_cast<size_t>(cellHeight_);
    for (int code = 0; code < 256; ++code) {
        advances_[code] = set->advances[code];
        if (set->masks[code]) masks_[code].assign(set->masks[code], set->masks[code] + cell);
    }
}

} // namespace glw
