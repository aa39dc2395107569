// The engine's ASCII-art video entry, glw_AsciiVideo: every frame of a video
// through picture -> text -> picture with the settings of a .glwcfg preset.
// The declarations match engine/component/glw.h once the engine has it; the
// window takes the function by name and says so when the engine lacks it.
#pragma once

#include "glw.h"

#include <stdint.h>

#ifndef GLW_HAS_ASCIIVIDEO
extern "C" {
typedef struct glw_asciivideo_options {
    const char* codec;  /* NULL or "": the preset's Codec */
    double fps;         /* 0: the preset's ImagesParSeconde, else the source's */
    int32_t fitSource;  /* 0: text grid x glyph cell; 1: the source's size */
} glw_asciivideo_options;
/* Called after each frame is written: frames done, frames expected (0 when
 * unknown). Return non-zero to cancel. */
typedef int (*glw_asciivideo_progress)(void* user, int32_t done, int32_t total);
}
#endif

using glw_asciivideo_fn = int16_t (*)(const char* sVideoIn, const char* sVideoOut,
                                      const char* sConfig, const glw_asciivideo_options* options,
                                      glw_asciivideo_progress progress, void* user,
                                      glw_error* err);
