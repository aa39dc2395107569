/*
 * Saves bytes for the user through writeFileSafely, first refusing a target that is a folder with
 * a kPathFileAccess error.
 */
#include "output.h"

#include "glw/errors.h"
#include "glw/output_file.h"
#include "glw/paths.h"

namespace glw::app {

void saveBytes(const std::string& target, std::string_view bytes) {
    if (folderExists(target)) raiseError(kPathFileAccess, "« " + target + " » est un dossier.");
    writeFileSafely(target, bytes);
}

} // namespace glw::app
