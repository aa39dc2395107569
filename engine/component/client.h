// The engine as its C++ hosts (glw, glyphwright) reach it: libglw.so found
// in the one search order (loader.h), every entry point of glw.h resolved
// once into a table, objects released with their owner, and one way to turn
// an error the engine reports into an exception.
#pragma once

#include "glw.h"
#include "loader.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace glw::client {

// Every entry point of glw.h: the engine and its hosts ship together, and a
// host takes an engine only when it has them all.
#define GLW_ENTRY_POINTS(X)                                                                        \
    X(glw_CreateObject)                                                                            \
    X(glw_Release)                                                                                 \
    X(glw_FreeString)                                                                              \
    X(glw_SetMessageHandler)                                                                       \
    X(glw_Application_OnProgression)                                                               \
    X(glw_Application_ConvCoul)                                                                    \
    X(glw_Application_Luminosite)                                                                  \
    X(glw_Application_About)                                                                       \
    X(glw_Application_APropos)                                                                     \
    X(glw_Application_Annule)                                                                      \
    X(glw_Application_OuvrirGLW)                                                                   \
    X(glw_Application_ConvImgVersASCII)                                                            \
    X(glw_Application_ConvASCIIVersImg)                                                            \
    X(glw_PictureSize)                                                                             \
    X(glw_PictureCellColours)                                                                      \
    X(glw_Application_GenerateurTexte)                                                             \
    X(glw_Video_OnProgressionBMP2AVI)                                                              \
    X(glw_Video_OnProgressionAVI2BMP)                                                              \
    X(glw_Video_AnnuleOperation)                                                                   \
    X(glw_SetCompressionChooser)                                                                   \
    X(glw_VideoCodecs)                                                                             \
    X(glw_Video_Bmp2Avi)                                                                           \
    X(glw_Video_Avi2Bmp)                                                                           \
    X(glw_AsciiVideo)                                                                              \
    X(glw_AsciiVideoSized)                                                                         \
    X(glw_RenderText)                                                                              \
    X(glw_RenderTextSized)                                                                         \
    X(glw_RenderPicture)                                                                           \
    X(glw_SetErrorMessageHandler)                                                                  \
    X(glw_AsciiVideoFrame)

struct Api {
#define GLW_API_SLOT(name) decltype(&::name) name = nullptr;
    GLW_ENTRY_POINTS(GLW_API_SLOT)
#undef GLW_API_SLOT
};

// The engine could not be opened, or lacks an entry point every host needs;
// what() says why, in French.
class EngineMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error the engine reported through glw_error.
class EngineError : public std::runtime_error {
public:
    EngineError(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// Throws EngineError when err holds an error.
inline void check(const glw_error& err) {
    if (err.number) throw EngineError(err.number, err.description);
}

class Engine {
public:
    // Opens the engine and resolves its entry points; throws EngineMissing.
    static std::unique_ptr<Engine> open();
    // The same with a given library file (tests).
    static std::unique_ptr<Engine> openFile(const std::string& path);

    const Api& api() const { return api_; }
    const std::string& path() const { return library_->path(); }

private:
    static std::unique_ptr<Engine> resolve(std::unique_ptr<EngineLibrary> library);
    std::unique_ptr<EngineLibrary> library_;
    Api api_;
};

// One object of the engine, released with its owner.
class Object {
public:
    Object(const Api& api, const char* className);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    glw_object* get() const { return object_; }

private:
    const Api& api_;
    glw_object* object_;
};

// A banner as the hosts letter it: the text's accented letters as their
// base letters (the fonts have none: "Été" is lettered "Ete"), and the
// characters the font draws nothing for, listed once each so that a host
// can say so. An error of the engine is in err, the lettering then empty.
struct BannerLettering {
    std::string lettering;  // the engine's, Windows-1252 text as UTF-8, CR LF
    std::string lettered;   // the text handed to the engine (UTF-8)
    std::u32string lacking; // characters of lettered with no drawing
    glw_error err{};
};
BannerLettering letterBanner(const Api& api, glw_object* app, const std::string& utf8Text,
                             uint8_t font);

} // namespace glw::client
