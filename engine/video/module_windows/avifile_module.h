// What the Windows video module offers the engine beside its table: the
// module is linked into the engine there, so these are called directly.
#pragma once

#include "video/module/video_module.h"

#include <cstdint>

// The platform's compression-options dialog for the writer's stream, owned
// by the window ownerWindow (none when null): 1 when the user confirmed
// (compress with the codec kPlatformDialogCodec then uses the choice), 0
// when they cancelled, else the dialog's error code. Call between
// writerCreateStream and writerCompress.
extern "C" int32_t glw_avifile_writer_choose(glw_avi_writer* writer, void* ownerWindow);
