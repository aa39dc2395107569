// The engine's Application class: colour and brightness functions, the
// picture <-> text conversions, banner text, the About box and starting the
// main program. One object per host; objects share nothing.
#pragma once

#include "glw/default_ramp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace glw {

namespace core {
struct Raster;
}

class Application {
public:
    // Raised after every row or line of a conversion, with the share done in
    // percent. The handler may change the value; it is never read back.
    using ProgressionHandler = std::function<void(float& pourcentageAccompli)>;

    void onProgression(ProgressionHandler handler) { progression_ = std::move(handler); }

    // Colour (0x00BBGGRR) of a brightness level in a render mode.
    int32_t ConvCoul(uint8_t bLum, uint8_t bRendu);
    // Brightness level of a colour: mean of red, green and blue, rounded.
    uint8_t Luminosite(int32_t Coul);

    // ---- Picture to text and text to picture ----
    // The two report failures differently, and every host relies on it: the
    // picture to text shows the error box itself and answers false (glw exits
    // 1), the text to picture raises the error to its caller (glw exits 3).
    // Turns a picture file into an ASCII text file (Windows-1252, CR LF after
    // every row), one character per pixel of the picture scaled by iZoom
    // (and dDeformeHauteur down). Catches every failure: shows the error box
    // and returns false; false also when cancelled.
    bool ConvImgVersASCII(const std::string& sCheImg, const std::string& sCheTxt, double iZoom,
                          double dDeformeHauteur, const std::string& sLesCaracteres,
                          bool MontreProgression = true);
    // Paints a text file into a picture, one pixel per character, and saves it
    // as a 24-bit bitmap. Failures raise BasicError to the caller; false when
    // cancelled (no file is written then).
    bool ConvASCIIVersImg(const std::string& sCheminTXT, const std::string& sCheminIMG,
                          uint8_t bRendu, double dDeformeHauteur, const std::string& sLesCaracteres,
                          bool MontreProgression = true);
    // The drawing of ConvASCIIVersImg: text (the bytes of a text file,
    // Windows-1252, lines ended by CR LF) painted into a new raster, which
    // replaces what raster held; it is then the picture the method saves.
    // Raises what the method raises; false when cancelled, raster empty.
    bool PeindreTexte(core::Raster& raster, std::string_view text, uint8_t bRendu,
                      double dDeformeHauteur, const std::string& sLesCaracteres,
                      bool MontreProgression = true);
    // ConvASCIIVersImg over a text file that can be read twice (fd, a
    // regular file) into a picture file: the lines are counted, then each
    // is painted and written where its rows go, so that neither the text
    // nor the picture is ever held whole.
    bool PeindreFichierTexte(int fd, const std::string& sCheminTXT, const std::string& sCheminIMG,
                             uint8_t bRendu, double dDeformeHauteur,
                             const std::string& sLesCaracteres, bool MontreProgression);
    // Brightness level -> character (its Windows-1252 byte), from a ramp (UTF-8).
    void PreparerTableCaracteres(const std::string& ramp);
    const std::array<char, 256>& tableCaracteres() const { return TableCaracteres; }

    void About();
    void APropos();
    void Annule();
    // Starts the main program, optionally on a file; the process id, or 0.
    int32_t OuvrirGLW(const std::string& OuvrirUnFichier = "");

    // -- Banner lettering (engine/banner) --
    // The lettering of sTxt in font bRendu (1 to 3): R lines (4, 6 or 3), each
    // ended by CR LF. sTxt is lower-cased in place first, whatever follows.
    // Raises 9 for another font, 6 for a text of 32,767 characters or more.
    std::string GenerateurTexte(std::string& sTxt, uint8_t bRendu);

    // Engine-internal: used by the conversions and by tests, not exported.
    bool annulationDemandee() const { return AnnulationDemandee; }
    // Character code (Windows-1252) -> brightness level, from a ramp (UTF-8).
    void PreparerTableLuminosites(const std::string& ramp);
    const std::array<uint8_t, 256>& tableLuminosites() const { return TableLuminosites; }
    // Raises Progression with done / total * 100. Counts are 64-bit so that
    // large pictures never overflow them; a total of 0 raises a division by zero.
    void SignalerProgression(int64_t done, int64_t total);

private:
    // The colour of each character's level in mode bRendu, after the ramp's
    // table; characterColour answers for one character, mode 7 drawing its
    // mode anew each time.
    std::array<int32_t, 256> characterColours(const std::string& ramp, uint8_t bRendu);
    int32_t characterColour(const std::array<int32_t, 256>& colourOf, uint8_t bRendu,
                            unsigned char c);

    std::array<char, 256> TableCaracteres{};
    std::array<uint8_t, 256> TableLuminosites{};
    bool AnnulationDemandee = false;
    ProgressionHandler progression_;
};

// Rounds to the nearest integer, an exact half to the even neighbour.
double roundHalfEven(double value);

} // namespace glw
