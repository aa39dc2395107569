// The INI reader (component registry, census.ini) over any bytes; what it
// writes back must read back the same.
#include "glw/ini.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const glw::IniFile ini = glw::IniFile::parse(text);
    const std::string clean = ini.text();
    if (glw::IniFile::parse(clean).text() != clean) std::abort();
    return 0;
}
