// The compression choice of Bmp2Avi. The engine asks a chooser that the host
// installs: a GUI host shows its compression dialog, the command line passes
// its options. The chooser answers 1 (confirmed, options filled), 0 (the user
// cancelled) or an error code, as the platform's compression dialog did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glw {

// A codec Bmp2Avi can write: its short name ("raw", "mjpeg", ...) and the
// French label a dialog shows.
struct VideoCodec {
    std::string name;
    std::string label;
    bool usesQuality;   // the quality setting means something to it
    bool usesKeyFrames; // it can make frames that are not key frames
    bool usesDataRate;  // it can aim at a data rate
};

struct CompressionOptions {
    std::string codec = "raw";
    int32_t quality = -1;      // 0 (smallest) to 100 (best); -1 the default, 75
    int32_t keyFrameEvery = 0; // a key frame every N frames; 0 the codec's default
    int32_t dataRate = 0;      // kbit/s to aim at; 0 no aim, the quality decides
};

inline constexpr int32_t kDefaultQuality = 75;

// The codec of options confirmed in the platform's own compression dialog
// (Windows): the AVI writer keeps what the dialog chose (compressor,
// quality, key frames, data rate and the compressor's own settings).
inline constexpr char kPlatformDialogCodec[] = "platform-dialog";

// The codecs of the list whose encoder this machine has, in the list's order;
// "raw" (full frames, no encoder needed) always comes first.
const std::vector<VideoCodec>& videoCodecs();
const VideoCodec* findVideoCodec(const std::string& name);

// ownerWindow: the host's window handle (FormhWnd), owner of a dialog.
using CompressionChooser = std::function<int(
    int32_t ownerWindow, const std::vector<VideoCodec>& codecs, CompressionOptions& options)>;

// Installs the process's chooser; an empty one restores the default, which
// confirms the options as they stand (full frames, no compression). On
// Windows, Bmp2Avi with no chooser installed shows the platform's
// compression dialog (AVISaveOptions) on the stream it writes instead.
void setCompressionChooser(CompressionChooser chooser);
int chooseCompression(int32_t ownerWindow, CompressionOptions& options);

} // namespace glw
