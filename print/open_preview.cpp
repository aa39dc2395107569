#include "open_preview.h"

#include "glw/errors.h"
#include "page_view.h"
#include "preview_window.h"

#include <cfenv>
#include <cmath>

namespace glw::print {

namespace {

constexpr double kStartZoom = 0.4;

// A Single to a 16-bit Integer: rounded half to even; out of range is an
// overflow.
int toInteger16(float value) {
    const float rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0f && rounded <= 32767.0f)) raiseError(kOverflow);
    return static_cast<int>(rounded);
}

} // namespace

void Tirage::TirerASCII(const QString& sTxt, const QString& DefautPolice,
                        const float& DefautTaille) {
    try {
        auto* apercu = new MDIFormApercu;
        // With no printer the window warns and closes itself while loading;
        // the rest has no window to work on and is skipped silently.
        if (!apercu->showApercu()) return;
        apercu->pageZoom = kStartZoom;
        FormPage* page = apercu->formPage();
        page->sFontName = DefautPolice;
        page->sSize = DefautTaille;
        page->sTxt = sTxt;
        apercu->selectCombo1(0);
        // The size list's entry k holds the size k + 1; a fractional size
        // gives way to the whole size of its entry.
        const int k = toInteger16(DefautTaille - 1.0f);
        apercu->selectCombo2(k);
        page->show();
    } catch (const BasicError& e) {
        if (e.number() != kObjectUnloaded) showErrorBox(e);
    }
}

} // namespace glw::print
