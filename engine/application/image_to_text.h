// The parts of ConvImgVersASCII that other conversions share, so that a
// picture turned into characters anywhere (a video's frames) gives the text
// that the picture to text conversion writes for it.
#pragma once

#include "application.h"

#include <array>

namespace glw {

// Luminosite depends on the sum of red, green and blue alone: the character
// of each sum (0 to 765) from the object's TableCaracteres.
std::array<char, 766> charactersBySum(Application& application);

} // namespace glw
