// The C ABI of the banner lettering: GenerateurTexte.
#include "object.h"

using glw::Application;
using glw::abi::call;
using glw::abi::newString;

extern "C" {

char* glw_Application_GenerateurTexte(glw_object* self, char** sTxt, uint8_t* bRendu,
                                      glw_error* err) {
    return call<Application>(self, err, static_cast<char*>(nullptr), [&](Application& app) {
        if (!sTxt || !bRendu) glw::raiseError(glw::kInvalidCall);
        std::string text = *sTxt ? *sTxt : "";
        std::string lettering;
        try {
            lettering = app.GenerateurTexte(text, *bRendu);
        } catch (const glw::BasicError&) {
            // The method lower-cases the caller's text before it can fail.
            *sTxt = newString(text);
            throw;
        }
        char* result = newString(lettering);
        try {
            *sTxt = newString(text);
        } catch (...) {
            glw_FreeString(result);
            throw;
        }
        return result;
    });
}

} // extern "C"
