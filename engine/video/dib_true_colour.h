// Bitmaps the video writer cannot take as they stand (1 and 4 bits per
// pixel, and run-length encoded 4- and 8-bit pictures) expanded into 24-bit
// bottom-up pictures through their colour table, so that a folder of such
// frames joins into a video like any other.
#pragma once

#include "dib.h"

namespace glw {

// True for the kinds of bitmap expandToTrueColour turns into 24 bits.
bool needsTrueColour(const core::BitmapInfoHeader& header);

// Expands dib into out, a packed 24-bit BI_RGB bitmap of the same size,
// bottom row first, through the picture reader's rows. Pixels an RLE picture
// skips or never reaches, and those of a pixel block cut short, take colour
// 0 of the table; a colour index past the table is black. False (out
// untouched) for a kind it does not expand, a size of no pixels or above the
// video module's frame limit, a size the pixel block's bytes cannot back, or
// a header the picture reader refuses (a colour table with no colour at
// all).
bool expandToTrueColour(const FDIBPointer& dib, FDIBPointer& out);

} // namespace glw
