// ABI of Application's picture to text and text to picture conversions.
#include "object.h"

#include "core/picture_reader.h"

using glw::Application;
using glw::abi::call;

namespace {

// A null C string becomes empty, so the methods never receive a null pointer.
std::string text(const char* s) {
    return s ? s : "";
}

} // namespace

extern "C" {

// Any nonzero MontreProgression counts as true, and the method's bool comes back as GLW_TRUE or
// GLW_FALSE.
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

// The error is cleared first. width and height are each optional, and the result is 0 on success
// or -1 when guard catches a failure, such as a file that cannot be opened.
int glw_PictureSize(const char* path, int32_t* width, int32_t* height, glw_error* err) {
    glw::abi::clearError(err);
    return glw::abi::guard(err, -1, [&] {
        auto source = glw::core::openPicture(text(path));
        if (width) *width = source->pictureWidth();
        if (height) *height = source->pictureHeight();
        return 0;
    });
}

} // extern "C"
