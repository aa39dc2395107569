// What a glw_object is inside the library, and the guard every ABI function
// runs its body in, turning C++ failures into glw_error.
#pragma once

#include "application/application.h"
#include "core/render_text.h"
#include "glw.h"
#include "glw/errors.h"
#include "video/video.h"

#include <cstring>
#include <memory>
#include <new>
#include <variant>

struct glw_object {
    template <class T>
    explicit glw_object(std::in_place_type_t<T> type) : instance(type) {}
    std::variant<glw::Application, glw::Video> instance;
};

namespace glw::abi {

inline void clearError(glw_error* err) {
    if (err) {
        err->number = 0;
        err->description[0] = '\0';
    }
}

inline void setError(glw_error* err, int number, const char* description) {
    if (!err) return;
    err->number = number;
    std::strncpy(err->description, description, sizeof err->description - 1);
    err->description[sizeof err->description - 1] = '\0';
    // Never leave half a UTF-8 character at the cut.
    size_t n = std::strlen(err->description);
    if (n == sizeof err->description - 1) {
        while (n > 0 && (static_cast<unsigned char>(err->description[n - 1]) & 0xC0) == 0x80)
            --n;
        if (n > 0 && (static_cast<unsigned char>(err->description[n - 1]) & 0xC0) == 0xC0) --n;
        err->description[n] = '\0';
    }
}

// Runs body() and turns a C++ failure (a picture that failed included) into
// *err and onError.
template <class R, class F>
R guard(glw_error* err, R onError, F&& body) {
    try {
        return body();
    } catch (const core::PictureFailure& failure) {
        setError(err, failure.error.number(), failure.error.what());
    } catch (const BasicError& e) {
        setError(err, e.number(), e.what());
    } catch (const std::bad_alloc&) {
        setError(err, kOutOfMemory, errorDescription(kOutOfMemory).c_str());
    } catch (const std::exception& e) {
        setError(err, kInternalError,
                 (errorDescription(kInternalError) + " : " + e.what()).c_str());
    }
    return onError;
}

// Runs body(object) for an object of class T; a wrong or null object is an
// error of the call (no object; a method not on this class).
template <class T, class R, class F>
R call(glw_object* self, glw_error* err, R onError, F&& body) {
    clearError(err);
    if (!self) {
        setError(err, kObjectVariableNotSet, errorDescription(kObjectVariableNotSet).c_str());
        return onError;
    }
    T* object = std::get_if<T>(&self->instance);
    if (!object) {
        setError(err, kMethodNotSupported, errorDescription(kMethodNotSupported).c_str());
        return onError;
    }
    return guard(err, onError, [&] { return body(*object); });
}

// A String result: a malloc'd copy the caller frees with glw_FreeString.
char* newString(const std::string& text);

} // namespace glw::abi
