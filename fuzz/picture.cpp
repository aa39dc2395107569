// Picture loading for text conversion: any bytes written as a picture file
// and turned into text by ConvImgVersASCII (the reader its first bytes
// choose: libjpeg, libpng, giflib, the engine's own BMP reader, else Qt's
// readers), with a zoom that keeps the text small.
#include "application/application.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = glw::fuzz::scratch();
    const std::string picture = scratch.write("in.pic", data, size);
    const std::string text = scratch.path("out.txt");
    glw::Application app;
    // Every failure is caught inside and shown (silently here).
    (void)app.ConvImgVersASCII(picture, text, 0.25, 0.5, "", false);
    ::unlink(text.c_str());
    return 0;
}
