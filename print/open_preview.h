// Tirage (TirerASCII): opens the preview window on a text, in a font and a size.
#pragma once

#include <QString>

namespace glw::print {

class Tirage {
public:
    // Shows the preview at the zoom 0.4 in portrait, with the font-size list
    // on the whole size nearest to DefautTaille. Errors are reported in the
    // error box; no printer at all ends it without one.
    void TirerASCII(const QString& sTxt, const QString& DefautPolice, const float& DefautTaille);
};

} // namespace glw::print
