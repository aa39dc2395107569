// How a host finds and opens the engine: the library registered for
// "GLW.Application" in the component registry, else libglw.so beside the
// host's own executable.
#pragma once

#include <memory>
#include <string>

namespace glw {

class EngineLibrary {
public:
    // Opens the engine; on failure returns null and says why in *error (French).
    static std::unique_ptr<EngineLibrary> open(std::string* error);
    // Opens a given library file.
    static std::unique_ptr<EngineLibrary> openFile(const std::string& path, std::string* error);
    ~EngineLibrary();

    const std::string& path() const { return path_; }
    // The address of an exported function, or null.
    void* symbol(const char* name) const;
    template <class F>
    F function(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    EngineLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

} // namespace glw
