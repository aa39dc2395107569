// Video: BMP folder to AVI and AVI to BMP files, and the compression chooser.
#include "object.h"
#include "video/ascii_video.h"
#include "video/compression.h"

#include "glw/output_file.h"
#include "glw/video_preset.h"

#include <cstddef>
#include <cstring>

using glw::Video;
using glw::abi::call;

namespace {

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

int16_t boolean(bool value) {
    return value ? GLW_TRUE : GLW_FALSE;
}

} // namespace

extern "C" {

void glw_SetCompressionChooser(glw_compression_chooser chooser, void* user) {
    if (!chooser) {
        glw::setCompressionChooser(nullptr);
        return;
    }
    glw::setCompressionChooser([chooser, user](int32_t owner,
                                               const std::vector<glw::VideoCodec>& codecs,
                                               glw::CompressionOptions& options) {
        glw_compression_options o{};
        std::strncpy(o.codec, options.codec.c_str(), sizeof o.codec - 1);
        o.quality = options.quality;
        o.keyFrameEvery = options.keyFrameEvery;
        o.dataRate = options.dataRate;
        const int answer = chooser(user, owner, codecList(codecs).c_str(), &o);
        o.codec[sizeof o.codec - 1] = '\0';
        options.codec = o.codec;
        options.quality = o.quality;
        options.keyFrameEvery = o.keyFrameEvery;
        options.dataRate = o.dataRate;
        return answer;
    });
}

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
    glw::abi::clearError(err);
    return glw::abi::guard(err, GLW_FALSE, [&] {
        if (!sVideoIn || !sVideoOut) glw::raiseError(glw::kInvalidCall);
        glw::VideoPreset preset;
        if (sConfig && *sConfig) {
            // The video must not take the place of the preset it follows.
            glw::refuseSameFile(sConfig, sVideoOut);
            preset = glw::readVideoPreset(sConfig);
        } else {
            const std::string file = glw::defaultVideoPresetFile();
            preset = file.empty() ? glw::defaultVideoPreset() : glw::readVideoPreset(file);
        }
        glw::AsciiVideoOptions o;
        // Only the fields the caller's struct has: the first version ends
        // with fitSource.
        auto has = [&](size_t end) { return options && optionsSize >= end; };
        if (has(offsetof(glw_asciivideo_options, fitSource) + sizeof(int32_t))) {
            o.codec = options->codec ? options->codec : "";
            o.fps = options->fps;
            o.fitSource = options->fitSource != 0;
        }
        if (has(offsetof(glw_asciivideo_options, noAudio) + sizeof(int32_t)))
            o.noAudio = options->noAudio != 0;
        glw::AsciiVideoProgress onFrame;
        if (progress)
            onFrame = [progress, user](int32_t done, int32_t total) {
                return progress(user, done, total) != 0;
            };
        return boolean(glw::AsciiVideo(sVideoIn, sVideoOut, preset, o, onFrame));
    });
}

int16_t glw_AsciiVideo(const char* sVideoIn, const char* sVideoOut, const char* sConfig,
                       const glw_asciivideo_options* options, glw_asciivideo_progress progress,
                       void* user, glw_error* err) {
    // Callers of this entry know the first version of the options only.
    return glw_AsciiVideoSized(sVideoIn, sVideoOut, sConfig, options,
                               offsetof(glw_asciivideo_options, fitSource) + sizeof(int32_t),
                               progress, user, err);
}

} // extern "C"
