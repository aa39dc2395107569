// The messages an engine opened by a test shows, recorded in place of boxes
// (their texts only), through glw_SetMessageHandler.
#pragma once

#include "glw.h"
#include "loader.h"

#include <string>
#include <vector>

namespace glw::test {

// Null texts stop the recording (the engine's default handler again).
inline void recordEngineMessages(const EngineLibrary& lib, std::vector<std::string>* texts) {
    const auto set = lib.function<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler");
    if (!texts) {
        set(nullptr, nullptr);
        return;
    }
    set(
        [](void* user, int, int, const char*, const char* text) {
            static_cast<std::vector<std::string>*>(user)->push_back(text);
            return 1;
        },
        texts);
}

} // namespace glw::test
