// The BMP reader (cDIB::CreateFromFile) over any bytes written as a file,
// and the expansion of 1-, 4-bit and RLE frames of what it accepts.
#include "fuzz_files.h"
#include "video/dib.h"
#include "video/dib_true_colour.h"

#include "glw/errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = glw::fuzz::scratch();
    const std::string path = scratch.write("in.bmp", data, size);
    glw::cDIB dib;
    try {
        if (dib.CreateFromFile(path)) {
            // What was accepted is backed by the file: the pixels and the
            // information block both came out of it.
            if (dib.PixelBytes().size() != static_cast<size_t>(dib.SizeImage())) std::abort();
            if (static_cast<size_t>(dib.BitOffset()) + dib.PixelBytes().size() > size ||
                dib.BitmapInfoBytes().size() + 14 != static_cast<size_t>(dib.BitOffset()))
                std::abort();
            // And it writes back out.
            if (!dib.WriteToFile(scratch.path("out.bmp"))) std::abort();
            glw::FDIBPointer expanded;
            if (glw::expandToTrueColour(dib, expanded) &&
                expanded.PixelBytes().size() !=
                    static_cast<size_t>((dib.Width() * 3 + 3) / 4 * 4) *
                        static_cast<size_t>(std::abs(int64_t{dib.Height()})))
                std::abort();
        }
    } catch (const glw::BasicError&) {
    }
    return 0;
}
