#include "client.h"

namespace glw::client {

std::unique_ptr<Engine> Engine::open() {
    std::string why;
    auto library = EngineLibrary::open(&why);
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
#define GLW_TAKE_REQUIRED(name)                                                                    \
    api.name = library->function<decltype(&::name)>(#name);                                        \
    if (!api.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    GLW_ENTRY_POINTS(GLW_TAKE_REQUIRED)
#undef GLW_TAKE_REQUIRED
    if (!missing.empty())
        throw EngineMissing("Le moteur " + library->path() + " est trop ancien : il lui manque " +
                            missing + ".");
    engine->library_ = std::move(library);
    return engine;
}

Object::Object(const Api& api, const char* className)
    : api_(api), object_(api.glw_CreateObject(className)) {}

Object::~Object() {
    if (object_) api_.glw_Release(object_);
}

} // namespace glw::client
