// The print job parser over any bytes: the header "[FONT:SIZE]" and the size
// reader.
#include "print_job.h"

#include "glw/errors.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    try {
        const glw::print::PrintJob job = glw::print::parsePrintJob(content);
        // One character per byte: the document never holds more than the file.
        if (static_cast<size_t>(job.document.size()) > size) std::abort();
        if (std::isinf(job.size)) std::abort();
    } catch (const glw::BasicError&) {
    }
    try {
        (void)glw::print::LireTaille(content);
    } catch (const glw::BasicError&) {
    }
    return 0;
}
