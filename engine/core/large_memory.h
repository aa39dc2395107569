// Large pictures and texts are touched page by page as they are filled; on
// machines where each 4 KiB page fault is costly (virtual machines above
// all) asking for 2 MiB pages before the first touch cuts that cost by two
// orders of magnitude. The advice is a hint: where the kernel ignores it,
// nothing changes. Windows gives large pages only to a process holding a
// privilege users lack, and has no such hint: there it is none.
#pragma once

#include <cstddef>
#include <cstdint>
#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace glw::core {

// Advises huge pages for the whole 2 MiB blocks inside [data, data + bytes).
inline void adviseHugePages(const void* data, size_t bytes) {
#ifdef _WIN32
    (void)data;
    (void)bytes;
#else
    constexpr uintptr_t kHuge = uintptr_t{1} << 21;
    const auto start = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

// Gives an empty container room for n elements, not yet touched, with the
// advice above; filling it afterwards (assign, resize, append) costs few faults.
template <class Container>
void reserveLarge(Container& c, size_t n) {
    c.reserve(n);
    if (n * sizeof(typename Container::value_type) >= (size_t{4} << 20))
        adviseHugePages(c.data(), n * sizeof(typename Container::value_type));
}

} // namespace glw::core
