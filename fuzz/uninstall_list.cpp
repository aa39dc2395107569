// The uninstall list reader over any bytes: four lines, none holding a line end.
#include "uninstall_list.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines =
        glw::setup::parseUninstallList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& line : lines)
        if (line.find('\n') != std::string::npos) std::abort();
    return 0;
}
