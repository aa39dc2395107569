// How a host finds and opens the engine, in the one order every client of
// the engine follows (glw, glyphwright, the Python module):
//   1. the library the GLW_LIBRARY environment variable names, and no other;
//   2. the library registered for "GLW.Application" in the component
//      registry (the user's, then the system's);
//   3. libglw.so beside the host's own executable (not for Python);
//   4. libglw.so.1 where the system's loader looks.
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
