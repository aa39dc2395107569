// ABI of Application's picture to text and text to picture conversions.
#include "object.h"

#include "application/picture_reader.h"

using glw::Application;
using glw::abi::call;

namespace {

std::string text(const char* s) {
    return s ? s : "";
}

} // namespace

extern "C" {

int16_t glw_Application_ConvImgVersASCII(glw_object* self, const char* sCheImg, const char* sCheTxt,
                                         double iZoom, double dDeformeHauteur,
                                         const char* sLesCaracteres, int16_t MontreProgression,
                                         glw_error* err) {
    return call<Application>(self, err, GLW_FALSE, [&](Application& app) {
        return app.ConvImgVersASCII(text(sCheImg), text(sCheTxt), iZoom, dDeformeHauteur,
                                    text(sLesCaracteres), MontreProgression != 0)
                   ? GLW_TRUE
                   : GLW_FALSE;
    });
}

int16_t glw_Application_ConvASCIIVersImg(glw_object* self, const char* sCheminTXT,
                                         const char* sCheminIMG, uint8_t bRendu,
                                         double dDeformeHauteur, const char* sLesCaracteres,
                                         int16_t MontreProgression, glw_error* err) {
    return call<Application>(self, err, GLW_FALSE, [&](Application& app) {
        return app.ConvASCIIVersImg(text(sCheminTXT), text(sCheminIMG), bRendu, dDeformeHauteur,
                                    text(sLesCaracteres), MontreProgression != 0)
                   ? GLW_TRUE
                   : GLW_FALSE;
    });
}

int glw_PictureSize(const char* path, int32_t* width, int32_t* height, glw_error* err) {
    glw::abi::clearError(err);
    try {
        auto source = glw::openPicture(text(path));
        if (width) *width = source->pictureWidth();
        if (height) *height = source->pictureHeight();
        return 0;
    } catch (const glw::BasicError& e) {
        glw::abi::setError(err, e.number(), e.what());
    } catch (const std::bad_alloc&) {
        glw::abi::setError(err, glw::kOutOfMemory,
                           glw::errorDescription(glw::kOutOfMemory).c_str());
    } catch (const std::exception& e) {
        glw::abi::setError(err, 51, (glw::errorDescription(51) + " : " + e.what()).c_str());
    }
    return -1;
}

} // extern "C"
