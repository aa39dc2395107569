/*
 * Opens the engine library and resolves each entry point named in GLW_ENTRY_POINTS into an Api
 * table, refusing a library that lacks any of them. Banners are lettered through
 * glw_Application_GenerateurTexte after accents are folded away. Each character of the banner is
 * then lettered alone to find those that come out blank. Object releases its engine object when
 * destroyed.
 */
#include "client.h"

#include "glw/cp1252.h"
#include "glw/text_case.h"

namespace glw::client {

std::unique_ptr<Engine> Engine::open() {
    std::string why;
    auto library = EngineLibrary::open(&why);
    // The reason EngineLibrary::open gives for the failure becomes the exception's message.
    if (!library) throw EngineMissing(why);
    return resolve(std::move(library));
}

std::unique_ptr<Engine> Engine::openFile(const std::string& path) {
    std::string why;
    auto library = EngineLibrary::openFile(path, &why);
    if (!library) throw EngineMissing(why);
    return resolve(std::move(library));
}

std::unique_ptr<Engine> Engine::resolve(std::unique_ptr<EngineLibrary> library) {
    std::unique_ptr<Engine> engine(new Engine);
    Api& api = engine->api_;
    std::string missing;
// Each entry point is looked up by its name. Missing names are gathered, comma-separated, for
// example "glw_RenderText, glw_AsciiVideoFrame", so all of them are reported in one exception.
#define GLW_TAKE_REQUIRED(name)                                                                    \
    api.name = library->function<decltype(&::name)>(#name);                                        \
    if (!api.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    GLW_ENTRY_POINTS(GLW_TAKE_REQUIRED)
#undef GLW_TAKE_REQUIRED
    if (!missing.empty())
        throw EngineMissing("Le moteur " + library->path() + " est trop ancien : il lui manque " +
                            missing + ".");
    // The library is kept inside the Engine, which keeps the resolved function pointers loaded for
    // as long as the Engine lives.
    engine->library_ = std::move(library);
    return engine;
}

namespace {

// The engine's lettering of text in font; err set on failure.
std::string lettered(const Api& api, glw_object* app, std::string text, uint8_t font,
                     glw_error& err) {
    // text is a local copy, so the engine only ever sees this buffer. When the engine replaces
    // *sTxt with its own lower-cased string, that string is freed.
    char* sTxt = text.data();
    err = {};
    char* result = api.glw_Application_GenerateurTexte(app, &sTxt, &font, &err);
    if (sTxt != text.data()) api.glw_FreeString(sTxt);
    // On an error the result is dropped and an empty string is returned.
    std::string out = result && !err.number ? result : "";
    api.glw_FreeString(result);
    return out;
}

} // namespace

BannerLettering letterBanner(const Api& api, glw_object* app, const std::string& utf8Text,
                             uint8_t font) {
    BannerLettering b;
    const std::u32string folded = withoutAccents(utf8ToUtf32(utf8Text));
    b.lettered = utf32ToUtf8(folded);
    b.lettering = lettered(api, app, b.lettered, font, b.err);
    if (b.err.number) return b;
    // A character the font lacks letters as blanks alone.
    for (const char32_t c : folded) {
        if (c == U' ' || b.lacking.find(c) != std::u32string::npos) continue;
        glw_error err{};
        const std::string alone = lettered(api, app, utf32ToUtf8(std::u32string(1, c)), font, err);
        if (!err.number && alone.find_first_not_of(" \r\n") == std::string::npos) b.lacking += c;
    }
    return b;
}

Object::Object(const Api& api, const char* className)
    : api_(api), object_(api.glw_CreateObject(className)) {}

Object::~Object() {
    // The destructor releases only a non-NULL object, since glw_CreateObject gives NULL for an
    // unknown class name.
    if (object_) api_.glw_Release(object_);
}

} // namespace glw::client
