/*
 * C entry points over Application and Video. glw_CreateObject makes a glw_object by class name and
 * glw_Release deletes it. Strings handed out come from newString's malloc and are returned through
 * glw_FreeString. Each method passes the handle, the error out-parameter, a fallback value and a
 * lambda to call<T>. Handler setters wrap the C function pointer and its user pointer in a
 * closure. The registration pair registers or removes both class names for this module's file.
 */
#include "glw/registry.h"
#include "object.h"

#include "glw/messages.h"
#include "glw/paths.h"

#include <cstdlib>
#include <strings.h>

using glw::Application;
using glw::Video;
using glw::abi::call;

namespace glw::abi {

// Allocates size + 1 bytes so the terminating NUL from c_str is copied too ("ab" takes 3). A
// failed malloc throws bad_alloc instead of returning null, and the block must be released with
// glw_FreeString, which uses the matching free.
char* newString(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) throw std::bad_alloc();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

} // namespace glw::abi

extern "C" {

// Class names are matched without regard to case, as component class names
// always were ("glw.application" is "GLW.Application").
glw_object* glw_CreateObject(const char* className) {
    // A null or unknown name gives nullptr, and so does any exception thrown while constructing,
    // since the catch swallows it.
    if (!className) return nullptr;
    try {
        if (strcasecmp(className, glw::kClassApplication) == 0)
            return new glw_object(std::in_place_type<Application>);
        if (strcasecmp(className, glw::kClassVideo) == 0)
            return new glw_object(std::in_place_type<Video>);
    } catch (...) {
    }
    return nullptr;
}

// Deleting a null handle does nothing.
void glw_Release(glw_object* self) {
    delete self;
}

void glw_FreeString(char* text) {
    std::free(text);
}

// A null handler clears the current one. Otherwise the pointer and user are captured by value, and
// title and text are valid only during the callback.
void glw_SetMessageHandler(glw_message_handler handler, void* user) {
    if (!handler) {
        glw::setMessageHandler(nullptr);
        return;
    }
    glw::setMessageHandler(
        [handler, user](int icon, int buttons, const std::string& title, const std::string& text) {
            return handler(user, icon, buttons, title.c_str(), text.c_str());
        });
}

// Works like glw_SetMessageHandler, but the error number is passed through as well.
void glw_SetErrorMessageHandler(glw_error_message_handler handler, void* user) {
    if (!handler) {
        glw::setErrorMessageHandler(nullptr);
        return;
    }
    glw::setErrorMessageHandler([handler, user](int icon, int buttons, const std::string& title,
                                                const std::string& text, int error) {
        return handler(user, icon, buttons, title.c_str(), text.c_str(), error);
    });
}

// The handler receives a pointer to the progress value, so it can change the value the Application
// holds.
void glw_Application_OnProgression(glw_object* self, glw_progression_handler handler, void* user) {
    call<Application>(self, nullptr, 0, [&](Application& app) {
        if (handler)
            app.onProgression([handler, user](float& value) { handler(user, &value); });
        else
            app.onProgression(nullptr);
        return 0;
    });
}

// The fallback is typed int32_t so it matches this entry's return type.
int32_t glw_Application_ConvCoul(glw_object* self, uint8_t bLum, uint8_t bRendu, glw_error* err) {
    return call<Application>(self, err, int32_t{0},
                             [&](Application& app) { return app.ConvCoul(bLum, bRendu); });
}

uint8_t glw_Application_Luminosite(glw_object* self, int32_t Coul, glw_error* err) {
    return call<Application>(self, err, uint8_t{0},
                             [&](Application& app) { return app.Luminosite(Coul); });
}

void glw_Application_About(glw_object* self, glw_error* err) {
    call<Application>(self, err, 0, [](Application& app) {
        app.About();
        return 0;
    });
}

void glw_Application_APropos(glw_object* self, glw_error* err) {
    call<Application>(self, err, 0, [](Application& app) {
        app.APropos();
        return 0;
    });
}

void glw_Application_Annule(glw_object* self, glw_error* err) {
    call<Application>(self, err, 0, [](Application& app) {
        app.Annule();
        return 0;
    });
}

// A null path reaches OuvrirGLW as an empty string.
int32_t glw_Application_OuvrirGLW(glw_object* self, const char* OuvrirUnFichier, glw_error* err) {
    return call<Application>(self, err, int32_t{0}, [&](Application& app) {
        return app.OuvrirGLW(OuvrirUnFichier ? OuvrirUnFichier : "");
    });
}

// BMP2AVI progress is an int32_t and AVI2BMP progress a float; each handler gets a pointer to it,
// so it can write back.
void glw_Video_OnProgressionBMP2AVI(glw_object* self, glw_bmp2avi_handler handler, void* user) {
    call<Video>(self, nullptr, 0, [&](Video& video) {
        if (handler)
            video.onProgressionBMP2AVI([handler, user](int32_t& value) { handler(user, &value); });
        else
            video.onProgressionBMP2AVI(nullptr);
        return 0;
    });
}

void glw_Video_OnProgressionAVI2BMP(glw_object* self, glw_avi2bmp_handler handler, void* user) {
    call<Video>(self, nullptr, 0, [&](Video& video) {
        if (handler)
            video.onProgressionAVI2BMP([handler, user](float& value) { handler(user, &value); });
        else
            video.onProgressionAVI2BMP(nullptr);
        return 0;
    });
}

void glw_Video_AnnuleOperation(glw_object* self, glw_error* err) {
    call<Video>(self, err, 0, [](Video& video) {
        video.AnnuleOperation();
        return 0;
    });
}

// The module's file is found from the address of this function. An empty path returns 1; otherwise
// the result is 0 on success and 1 on failure.
int DllRegisterServer(void) {
    const std::string self = glw::moduleFileOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (self.empty()) return 1;
    return glw::registerClasses({glw::kClassApplication, glw::kClassVideo}, self) ? 0 : 1;
}

// Removes the same two class names; 0 on success, 1 on failure.
int DllUnregisterServer(void) {
    return glw::unregisterClasses({glw::kClassApplication, glw::kClassVideo}) ? 0 : 1;
}

} // extern "C"
