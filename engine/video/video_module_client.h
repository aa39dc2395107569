// The engine's side of the video module (module/video_module.h): the module's
// table, loaded from libglwvideo.so beside the engine on the first video
// call, and owners for the writers and readers it makes.
#pragma once

#include "compression.h"
#include "dib.h"
#include "module/video_module.h"

#include <cstdint>
#include <string>

namespace glw {

// The module's table. When the module is missing, cannot be loaded or is
// of another version, raises error 48 (DLL loading) with the reason, every
// time it is asked: picture conversions never ask and keep working.
const glw_video_module_table& videoModule();

// For programs that link the module's code in (the fuzzing targets): its
// entry, used in place of the file. Call before the first video call.
void useLinkedVideoModule(glw_video_module_fn entry);

// One AVI file being written through the module, in the writer's steps;
// each answers 0 or an AVI error code. Destroying it completes the file.
class ModuleAviWriter {
public:
    ModuleAviWriter();
    ModuleAviWriter(const ModuleAviWriter&) = delete;
    ModuleAviWriter& operator=(const ModuleAviWriter&) = delete;
    ~ModuleAviWriter();

    int32_t open(const std::string& path);
    // A file of that container ("avi", "matroska", "mp4", "webm").
    int32_t openAs(const std::string& path, const std::string& container);
    // Whether the container stores the writer's codec of that name: 1 yes,
    // 0 no, -1 no encoder for it on this machine.
    static int takes(const std::string& container, const std::string& codec);
    // The sound of source carried along, before setFormat.
    enum class Sound { Kept, None, Unreadable, Failed };
    Sound addAudioFrom(const std::string& source);
    int32_t createStream(int32_t width, int32_t height, int rate);
    int32_t makeCompressedStream(const CompressionOptions& options);
#ifdef _WIN32
    // The platform's compression dialog on the stream, owned by the window
    // ownerWindow (FormhWnd; 0 none): 1 confirmed, options then naming
    // kPlatformDialogCodec; 0 cancelled; else the dialog's error code.
    int32_t chooseByPlatformDialog(int32_t ownerWindow, CompressionOptions& options);
#endif
    int32_t setFormat(const FDIBPointer& first);
    int32_t write(int64_t position, const FDIBPointer& dib);
    // The stream at a fractional rate (version 2 of the module).
    int32_t createStreamAtRate(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen);
    // The format, and one frame, of 24-bit BGR rows, top first, (width * 3
    // + 3) & ~3 bytes apart.
    int32_t setFormatBgr(const uint8_t* rows, int32_t width, int32_t height);
    int32_t writeBgr(int64_t position, const uint8_t* rows, int32_t width, int32_t height);
    int32_t release();
    // Frames drawn in characters: the 4:2:0 form of codecs that have one
    // (before setFormat), whether the stream takes 4:2:0 planes (1 full
    // range, 0 video range, -1 none; after it), and one frame of them.
    void preferSubsampledChroma();
    int32_t yuvRange();
    int32_t writeYuv(int64_t position, const uint8_t* const planes[3], const int32_t strides[3]);

private:
    const glw_video_module_table& module_;
    glw_avi_writer* writer_;
};

// One AVI file being read through the module.
class ModuleAviReader {
public:
    ModuleAviReader();
    ModuleAviReader(const ModuleAviReader&) = delete;
    ModuleAviReader& operator=(const ModuleAviReader&) = delete;
    ~ModuleAviReader();

    // Opens the file and describes its first video stream: 0 or an AVI error code.
    int32_t open(const std::string& path, glw_video_stream& stream);
    // False when no decoder takes the stream.
    bool openDecoder();
    // The next frame of the stream's range as a packed 24-bit DIB, valid
    // until the next call, and its index; null after the last one.
    const uint8_t* next(size_t& size, int64_t& index);

private:
    const glw_video_module_table& module_;
    glw_avi_reader* reader_;
};

// Any video read through the module, frames in the order they are shown.
class ModuleMediaReader {
public:
    ModuleMediaReader();
    ModuleMediaReader(const ModuleMediaReader&) = delete;
    ModuleMediaReader& operator=(const ModuleMediaReader&) = delete;
    ~ModuleMediaReader();

    // 0 or an AVI error code.
    int32_t open(const std::string& path, glw_media_info& info);
    // The next frame into bgr (rows stride bytes apart), got false after
    // the last one: 0 or an AVI error code.
    int32_t next(uint8_t* bgr, int32_t stride, bool& got);
    // The same, with the time the frame is shown from and for how long, in
    // seconds (duration 0 unknown).
    int32_t next(uint8_t* bgr, int32_t stride, bool& got, double& start, double& duration);
    int32_t damaged();

private:
    const glw_video_module_table& module_;
    glw_media_reader* reader_;
};

} // namespace glw
