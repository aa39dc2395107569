// The parts of ConvImgVersASCII that other conversions share, so that a
// picture turned into characters anywhere (a video's frames) gives the text
// that the picture to text conversion writes for it.
#pragma once

#include "application.h"

#include <array>
#include <cstdint>

namespace glw {

// The text's size for a W x H picture: W x iZoom columns and H x iZoom x d
// lines, whole, with d = dDeformeHauteur except that -1 stands for 1 and
// 0.69 for 16/23. Raises 380 for a zoom not above 0 or a negative height,
// 7 for a text too large to hold.
struct TextGridSize {
    int64_t columns = 0, rows = 0;
};
TextGridSize textGridOf(int64_t W, int64_t H, double iZoom, double dDeformeHauteur);

// Luminosite depends on the sum of red, green and blue alone: the character
// of each sum (0 to 765) from the object's TableCaracteres.
std::array<char, 766> charactersBySum(Application& application);

} // namespace glw
