// Reads the first video stream of an AVI file through the platform's
// AVIFile interface and gives its frames one by one as packed 24-bit
// bottom-up DIBs, the form Avi2Bmp writes, each with its position in the
// stream. The frames are decoded by AVIStreamGetFrame with the machine's
// decompressors (ICM).
#pragma once

#include "dib_frames.h"
#include "video/module/video_module.h"

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include <vfw.h>

namespace glw::vfw {

class AviFileReader {
public:
    AviFileReader();
    AviFileReader(const AviFileReader&) = delete;
    AviFileReader& operator=(const AviFileReader&) = delete;
    ~AviFileReader();

    // Opens the file by its UTF-8 name and describes its first video
    // stream: 0 or an AVI error code.
    int32_t open(const std::string& path, glw_video_stream& stream);
    // 0; AVIERR_BADFORMAT for a frame (or a chunk) larger than the file
    // backs, refused before anything is allocated for it; AVIERR_NOCOMPRESSOR
    // when no decompressor gives 24-bit frames of the stream.
    int32_t openDecoder();
    // The next frame of the range the header announces, valid until the
    // next call; *dib null after the last one. Empty chunks (dropped
    // frames), chunks shorter than a full frame of an uncompressed stream
    // and frames that fail to decode are passed over.
    int32_t next(const uint8_t** dib, size_t* size, int64_t* index);

private:
    // The bottom-up 24-bit pixels of the frame at that position, whose
    // chunk holds chunkBytes; null when it gives none.
    const uint8_t* frameAt(LONG at, int64_t chunkBytes);

    bool initialised_ = false;
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
    PGETFRAME frames_ = nullptr;
    int64_t fileBytes_ = 0;
    uint32_t suggestedBuffer_ = 0; // the largest chunk, as the header says
    int64_t fullFrameBytes_ = 0;   // a frame of an uncompressed stream, else 0
    glw_video_stream described_{};
    int64_t position_ = 0;
    bool opened_ = false;
    // Full frames read and widened by the module (fullFrames_ describes
    // them), not by AVIStreamGetFrame.
    bool ownFrames_ = false;
    DibSource fullFrames_;
    std::vector<uint8_t> format_; // the stream's format as stored
    std::vector<uint8_t> chunk_, converted_;
    // Taken at the first decoded frame.
    std::vector<uint8_t> packed_;
};

} // namespace glw::vfw
