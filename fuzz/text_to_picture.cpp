// The text reader of text-to-picture (ConvASCIIVersImg) over any bytes
// written as a text file, painted into a bitmap in /dev/shm. The first byte
// picks the render mode and the height factor; the rest is the text.
#include "application/application.h"
#include "fuzz_files.h"

#include "glw/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto& scratch = glw::fuzz::scratch();
    static constexpr double kHeights[] = {1.0, 0.5, 0.69, -0.3, 2.0, 0.0, -1.0, 0.01};
    const uint8_t mode = data[0] & 7;
    const double height = kHeights[(data[0] >> 3) & 7];
    const std::string txt = scratch.write("in.txt", data + 1, size - 1);
    const std::string bmp = scratch.path("out.bmp");
    glw::Application app;
    try {
        (void)app.ConvASCIIVersImg(txt, bmp, mode, height, (data[0] & 0x40) ? "@#*+=-:. " : "",
                                   false);
    } catch (const glw::BasicError&) {
    }
    ::unlink(bmp.c_str());
    return 0;
}
