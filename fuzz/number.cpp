// The leading-number reader over any bytes: a number or an overflow error.
#include "glw/number.h"
#include "glw/errors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const double v =
            glw::leadingNumberValue(std::string_view(reinterpret_cast<const char*>(data), size));
        if (std::isnan(v)) std::abort();
    } catch (const glw::BasicError& e) {
        if (e.number() != glw::kOverflow) std::abort();
    }
    return 0;
}
