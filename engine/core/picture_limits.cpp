/*
 * Builds the invalid-picture error with a bracketed reason, and checks a declared size before
 * anything of that size is allocated. Each refuse function composes its French reason and passes
 * it to refusePicture, which raises kInvalidPicture with that error's description followed by the
 * reason. checkDeclaredSize refuses sizes with no pixels, sizes over kMaxPicturePixels, and sizes
 * the file's bytes cannot back.
 */
#include "picture_limits.h"

#include "glw/errors.h"

namespace glw::core {

void refusePicture(const std::string& why) {
    raiseError(kInvalidPicture, errorDescription(kInvalidPicture) + " (" + why + ")");
}

void refuseNotAPicture(const char* format) {
    refusePicture(std::string("ce n'est pas une image ") + format);
}

void refuseDamaged(const char* format) {
    refusePicture(std::string("données ") + format + " incorrectes");
}

void refuseUnsupported(const std::string& variant) {
    refusePicture("variante non prise en charge : " + variant);
}

void checkDeclaredSize(int64_t width, int64_t height, uint64_t fileBytes, int64_t pixelsPerByte,
                       const char* bytesWhat) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // The sides are checked before their product, so the pixel count below is always positive,
    // e.g. 0 x 5 is refused here.
    if (width <= 0 || height <= 0) refusePicture("image sans pixels : " + size);
    // Both sides fit in 32 bits: the product cannot overflow.
    const int64_t pixels = width * height;
    if (pixels > kMaxPicturePixels) refusePicture("image trop grande : " + size);
    // Small pictures are never refused: a header alone may declare them.
    if (pixels > 4096 && static_cast<uint64_t>(pixels / pixelsPerByte) > fileBytes)
        refusePicture("image trop grande pour son fichier : " + size + " en " +
                      std::to_string(fileBytes) + " octets" +
                      (bytesWhat ? std::string(" ") + bytesWhat : std::string()));
}

} // namespace glw::core
