// AVI reading through Avi2Bmp: any bytes written as an AVI file, its frames
// written as bitmaps to a folder in /dev/shm, emptied after each run. The
// video module's code is linked in, so that its coverage is seen.
#include "fuzz_files.h"
#include "video/video.h"
#include "video/video_module_client.h"

#include "glw/errors.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    glw::useLinkedVideoModule(&glw_video_module);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& scratch = glw::fuzz::scratch();
    const std::string avi = scratch.write("in.avi", data, size);
    const std::string frames = scratch.path("frames");
    ::mkdir(frames.c_str(), 0700);
    glw::Video video;
    int written = 0;
    // Bounded work per input: a file claiming thousands of frames stops early.
    video.onProgressionAVI2BMP([&](float&) {
        if (++written >= 64) video.AnnuleOperation();
    });
    try {
        (void)video.Avi2Bmp(avi, frames);
    } catch (const glw::BasicError&) {
    }
    glw::fuzz::emptyFolder(frames);
    return 0;
}
