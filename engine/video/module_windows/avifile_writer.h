// Writes one video stream into an AVI file through the platform's AVIFile
// interface (avifil32), in the steps of the engine's video writer: open the
// file, describe the stream, make it compressed by one of the machine's
// compressors (ICM), set its format from the first bitmap, write frames at
// positions. Each step answers 0 or an AVI error code.
#pragma once

#include "dib_frames.h"
#include "video/compression.h"

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include <vfw.h>

namespace glw::vfw {

// The codecs this machine can write, "raw" first, then the installed
// compressors that take 24-bit frames.
const glw_video_codec* availableCodecs(int32_t* count);
// The four-character code of the installed compressor of that name that
// compresses 24-bit or 8-bit frames (listed or not: one that takes only
// 8-bit frames is not offered but may be asked for), 0 when there is none;
// "raw" is none either.
DWORD compressorOf(const std::string& name);

class AviFileWriter {
public:
    AviFileWriter();
    AviFileWriter(const AviFileWriter&) = delete;
    AviFileWriter& operator=(const AviFileWriter&) = delete;
    // Completes the file if it is not yet (release).
    ~AviFileWriter();

    // The file, by its UTF-8 name, created or emptied.
    int32_t open(const std::string& path);
    // The stream at rateNum/rateDen frames per second (dwRate/dwScale).
    int32_t createStream(int32_t width, int32_t height, int32_t rateNum, int32_t rateDen);
    // The platform's compression-options dialog (AVISaveOptions, key frames
    // and data rate offered) for the stream, owned by owner (none when
    // null): 1 when the user confirmed, the choice kept for compress with
    // the codec kPlatformDialogCodec; 0 when they cancelled; else the
    // dialog's error code. The environment variable GLW_COMPRESSION_ANSWER
    // set to "raw" (confirmed, full frames) or "cancel" answers with no
    // window, for tests run without a display.
    int32_t chooseByDialog(HWND owner);
    int32_t compress(const CompressionOptions& options);
    // The first bitmap's format: the stream's frames are 16 or 24 bits as
    // it is, else 24 bits; a compressor that takes none of them answers
    // BADFORMAT.
    int32_t setFormat(const glw_video_bitmap& first);
    // One frame at a position (frame index position - 1), forwards only.
    int32_t write(int64_t position, const glw_video_bitmap& bitmap);
    // Closes the streams and the file, which AVIFile writes out then.
    int32_t release();

private:
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;     // the stream in the file
    PAVISTREAM compressed_ = nullptr; // the compressor in front of it, if any
    DWORD fourcc_ = 0;                // the compressor's code
    bool initialised_ = false;
    bool formatSet_ = false;
    bool released_ = false;
    int32_t width_ = 0, height_ = 0;
    // The frames' format: 24 or 16 bits, or 8 bits with the first bitmap's
    // colour table (streamInfo_), which a compressor of 8-bit frames takes.
    uint16_t bitCount_ = 24;
    std::vector<uint8_t> streamInfo_;
    std::vector<uint8_t> frame_;
    int64_t lastIndex_ = -1;
    // What the dialog chose; dialogAttached_ while it holds what the dialog
    // allocated (the codec's state and format), freed on release.
    AVICOMPRESSOPTIONS chosen_{};
    bool dialogChose_ = false;
    bool dialogAttached_ = false;
};

} // namespace glw::vfw
