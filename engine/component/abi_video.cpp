// Video: BMP folder to AVI and AVI to BMP files, and the compression chooser.
#include "object.h"
#include "video/ascii_video.h"
#include "video/compression.h"

#include "glw/output_file.h"
#include "glw/video_preset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using glw::Video;
using glw::abi::call;

namespace {

// Builds one line per codec: name, tab, label, tab, then the letters q, k and d in that order for
// each setting the codec heeds. For example, a codec "mjpeg" that heeds only quality gives
// "mjpeg\t<label>\tq\n". An empty list gives "".
std::string codecList(const std::vector<glw::VideoCodec>& codecs) {
    std::string out;
    for (const auto& c : codecs) {
        out += c.name + "\t" + c.label + "\t";
        if (c.usesQuality) out += 'q';
        if (c.usesKeyFrames) out += 'k';
        if (c.usesDataRate) out += 'd';
        out += '\n';
    }
    return out;
}

// Maps a C++ bool onto the ABI's booleans, -1 for true and 0 for false.
int16_t boolean(bool value) {
    return value ? GLW_TRUE : GLW_FALSE;
}

// The preset of that file, or the default one for NULL or "".
glw::VideoPreset presetOf(const char* sConfig) {
    // A non-empty path is read as given. Otherwise the default preset file is used, and when its
    // name is empty the built-in default preset is used.
    if (sConfig && *sConfig) return glw::readVideoPreset(sConfig);
    const std::string file = glw::defaultVideoPresetFile();
    return file.empty() ? glw::defaultVideoPreset() : glw::readVideoPreset(file);
}

} // namespace

extern "C" {

// A NULL chooser clears the engine's chooser. Otherwise the C callback and its user pointer are
// captured by value in the installed lambda.
void glw_SetCompressionChooser(glw_compression_chooser chooser, void* user) {
    if (!chooser) {
        glw::setCompressionChooser(nullptr);
        return;
    }
    glw::setCompressionChooser([chooser, user](int32_t owner,
                                               const std::vector<glw::VideoCodec>& codecs,
                                               glw::CompressionOptions& options) {
        // Zero-initialised so that codec ends with a NUL. strncpy copies at most 31 bytes, so a
        // longer codec name is cut.
        glw_compression_options o{};
        std::strncpy(o.codec, options.codec.c_str(), sizeof o.codec - 1);
        o.quality = options.quality;
        o.keyFrameEvery = options.keyFrameEvery;
        o.dataRate = options.dataRate;
        // The codec list is a temporary that lives until the end of this statement, so the chooser
        // may read it only during the call.
        const int answer = chooser(user, owner, codecList(codecs).c_str(), &o);
        // Terminates the codec again in case the chooser filled all 32 bytes. Every field is
        // copied back whatever the chooser answers, so a cancelled choice still writes its
        // options.
        o.codec[sizeof o.codec - 1] = '\0';
        options.codec = o.codec;
        options.quality = o.quality;
        options.keyFrameEvery = o.keyFrameEvery;
        options.dataRate = o.dataRate;
        return answer;
    });
}

// Any exception becomes NULL instead of crossing the C boundary. A non-NULL result is freed with
// glw_FreeString.
char* glw_VideoCodecs(void) {
    try {
        return glw::abi::newString(codecList(glw::videoCodecs()));
    } catch (...) {
        return nullptr;
    }
}

int16_t glw_Video_Bmp2Avi(glw_object* self, int32_t* FormhWnd, const char* sCheminPremierBMP,
                          const char* sCheminDestAVI, int16_t iFPS, glw_error* err) {
    return call<Video>(self, err, GLW_FALSE, [&](Video& video) {
        if (!sCheminPremierBMP || !sCheminDestAVI) glw::raiseError(glw::kInvalidCall);
        // A NULL FormhWnd counts as window 0. The pointer is only read.
        int32_t window = FormhWnd ? *FormhWnd : 0;
        return boolean(video.Bmp2Avi(window, sCheminPremierBMP, sCheminDestAVI, iFPS));
    });
}

int16_t glw_Video_Avi2Bmp(glw_object* self, const char* sFichierAVI, const char* sRepPourBMP,
                          glw_error* err) {
    return call<Video>(self, err, GLW_FALSE, [&](Video& video) {
        if (!sFichierAVI || !sRepPourBMP) glw::raiseError(glw::kInvalidCall);
        return boolean(video.Avi2Bmp(sFichierAVI, sRepPourBMP));
    });
}

int16_t glw_AsciiVideoSized(const char* sVideoIn, const char* sVideoOut, const char* sConfig,
                            const glw_asciivideo_options* options, size_t optionsSize,
                            glw_asciivideo_progress progress, void* user, glw_error* err) {
    // err is cleared before anything else runs.
    glw::abi::clearError(err);
    return glw::abi::guard(err, GLW_FALSE, [&] {
        if (!sVideoIn || !sVideoOut) glw::raiseError(glw::kInvalidCall);
        // The video must not take the place of the preset it follows.
        if (sConfig && *sConfig) glw::refuseSameFile(sConfig, sVideoOut);
        const glw::VideoPreset preset = presetOf(sConfig);
        glw::AsciiVideoOptions o;
        // Only the fields the caller's struct has: the first version ends
        // with fitSource.
        auto has = [&](size_t end) { return options && optionsSize >= end; };
        // has(end) is true only when options is non-NULL and optionsSize reaches end. A caller
        // passing exactly the first version's size gets codec, fps and fitSource, while noAudio
        // keeps the default that AsciiVideoOptions gives it.
        if (has(offsetof(glw_asciivideo_options, fitSource) + sizeof(int32_t))) {
            // A NULL codec is passed on as an empty string.
            o.codec = options->codec ? options->codec : "";
            o.fps = options->fps;
            o.fitSource = options->fitSource != 0;
        }
        if (has(offsetof(glw_asciivideo_options, noAudio) + sizeof(int32_t)))
            o.noAudio = options->noAudio != 0;
        glw::AsciiVideoProgress onFrame;
        // With no progress callback, onFrame stays empty. A non-zero answer from the callback
        // becomes true.
        if (progress)
            onFrame = [progress, user](int32_t done, int32_t total) {
                return progress(user, done, total) != 0;
            };
        return boolean(glw::AsciiVideo(sVideoIn, sVideoOut, preset, o, onFrame));
    });
}

// The size passed ends at fitSource, so noAudio is never read here, even when the caller's struct
// has it.
int16_t glw_AsciiVideo(const char* sVideoIn, const char* sVideoOut, const char* sConfig,
                       const glw_asciivideo_options* options, glw_asciivideo_progress progress,
                       void* user, glw_error* err) {
    // Callers of this entry know the first version of the options only.
    return glw_AsciiVideoSized(sVideoIn, sVideoOut, sConfig, options,
                               offsetof(glw_asciivideo_options, fitSource) + sizeof(int32_t),
                               progress, user, err);
}

int16_t glw_AsciiVideoFrame(const char* sVideoIn, const char* sConfig, double dSeconds,
                            double dShare, glw_asciivideo_progress progress, glw_picture_row row,
                            void* user, glw_error* err) {
    glw::abi::clearError(err);
    return glw::abi::guard(err, GLW_FALSE, [&] {
        // isfinite rejects both NaN and infinities for the two times.
        if (!sVideoIn || !row || !std::isfinite(dSeconds) || !std::isfinite(dShare))
            glw::raiseError(glw::kInvalidCall);
        const glw::VideoPreset preset = presetOf(sConfig);
        glw::AsciiFrameStop stop;
        if (progress)
            stop = [progress, user](int64_t decoded, int64_t expected) {
                // Fits the 64-bit counts into the callback's int32_t. For example, 3,000,000,000
                // becomes 2,147,483,647, and -1 becomes 0.
                const auto clamp = [](int64_t v) {
                    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
                };
                return progress(user, clamp(decoded), clamp(expected)) != 0;
            };
        const glw::AsciiVideoPicture picture =
            glw::AsciiVideoFrame(sVideoIn, preset, {dSeconds, dShare}, stop);
        // An empty picture returns false without raising anything here.
        if (picture.bgr.empty()) return GLW_FALSE;
        // Rows of red, green, blue, as glw_RenderPicture gives them.
        std::vector<uint8_t> rgb(static_cast<size_t>(picture.width) * 3);
        for (int32_t y = 0; y < picture.height; ++y) {
            // Each source row starts stride bytes after the previous one, and stride may exceed
            // width × 3.
            const uint8_t* from = picture.bgr.data() + static_cast<size_t>(y) * picture.stride;
            // The source bytes are blue, green, red, so bytes 0 and 2 of each pixel are swapped.
            for (size_t x = 0; x < rgb.size(); x += 3) {
                rgb[x] = from[x + 2];
                rgb[x + 1] = from[x + 1];
                rgb[x + 2] = from[x];
            }
            if (row(user, y, picture.height, rgb.data(), picture.width) != 0) return GLW_FALSE;
        }
        return GLW_TRUE;
    });
}

} // extern "C"
