// The engine's Video class: BMP folder to AVI and AVI to BMP files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glw {

class Video {
public:
    // Raised after each frame is written, with the frame counter itself: a
    // value the handler stores becomes the counter.
    using ProgressionBMP2AVIHandler = std::function<void(int32_t& fichierEnCours)>;
    // Raised after each frame file is written, with the share done in percent.
    using ProgressionAVI2BMPHandler = std::function<void(float& pourcentageAccompli)>;

    void onProgressionBMP2AVI(ProgressionBMP2AVIHandler h) { progressionBMP2AVI_ = std::move(h); }
    void onProgressionAVI2BMP(ProgressionAVI2BMPHandler h) { progressionAVI2BMP_ = std::move(h); }

    // Joins every BMP file of the folder of sCheminPremierBMP, sorted by
    // name, into an AVI file; the codec comes from the compression chooser
    // (compression.h), which FormhWnd's window owns.
    bool Bmp2Avi(int32_t& FormhWnd, const std::string& sCheminPremierBMP,
                 const std::string& sCheminDestAVI, int16_t iFPS = 24);
    // Writes every frame of the first video stream of a video as a 24-bit
    // BMP file named with eight digits: an AVI file's frames by their index
    // in the stream, any other video's (MP4, MKV, WebM ...) from 0 in the
    // order they are shown. A file nothing reads is refused in a box that
    // says why.
    bool Avi2Bmp(const std::string& sFichierAVI, const std::string& sRepPourBMP);

    void AnnuleOperation() { AnnulationDemandee = true; }

    // Engine-internal.
    bool annulationDemandee() const { return AnnulationDemandee; }
    void raiseProgressionBMP2AVI(int32_t& fichierEnCours) {
        if (progressionBMP2AVI_) progressionBMP2AVI_(fichierEnCours);
    }
    void raiseProgressionAVI2BMP(float& pourcentage) {
        if (progressionAVI2BMP_) progressionAVI2BMP_(pourcentage);
    }

private:
    bool AnnulationDemandee = false;
    ProgressionBMP2AVIHandler progressionBMP2AVI_;
    ProgressionAVI2BMPHandler progressionAVI2BMP_;
};

// The stream's rate for a wished one: 1 to 30 kept, 31 to 50 give 30,
// anything else 24.
int videoFrameRate(int iFPS);

// The ".bmp" files of a folder (extension in any case; hidden files, folders
// and other non-files left out), sorted by name the way Windows lists them:
// without regard to case, then byte by byte.
std::vector<std::string> listBitmapFiles(const std::string& folder);

// The name of the frame with stream index i: eight digits and ".bmp".
std::string frameFileName(int64_t index);

} // namespace glw
