// The engine's Video class: BMP folder to AVI and AVI to BMP files.
#pragma once

#include <cstdint>
#include <functional>

namespace glw {

class Video {
public:
    // Raised before each frame is written, with the frame's number.
    using ProgressionBMP2AVIHandler = std::function<void(int32_t& fichierEnCours)>;
    // Raised after each frame is read, with the share done in percent.
    using ProgressionAVI2BMPHandler = std::function<void(float& pourcentageAccompli)>;

    void onProgressionBMP2AVI(ProgressionBMP2AVIHandler h) { progressionBMP2AVI_ = std::move(h); }
    void onProgressionAVI2BMP(ProgressionAVI2BMPHandler h) { progressionAVI2BMP_ = std::move(h); }

    void AnnuleOperation() { AnnulationDemandee = true; }

    // Engine-internal.
    bool annulationDemandee() const { return AnnulationDemandee; }
    void setAnnulationDemandee(bool value) { AnnulationDemandee = value; }

protected:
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

} // namespace glw
