// The census answer reader over any bytes.
#include "tallix.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)glw::census::installationNumber(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
