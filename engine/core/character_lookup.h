// Rows of pixels to characters: the character of each pixel is that of the
// sum of its red, green and blue (0 to 765), as Luminosite depends on that
// sum alone. A ramp's characters cover runs of sums, darkest first; when the
// table has at most 16 runs (every ramp of up to 16 characters), a row is
// mapped 32 pixels at a time (then 16) with vector instructions where the
// processor has them; otherwise, and for a row's last pixels, one table
// lookup each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glw::core {

class CharacterLookup {
public:
    explicit CharacterLookup(const std::array<char, 766>& characterOfSum);

    // count pixels of 3 bytes (red, green, blue) to count characters.
    void map(const uint8_t* rgb, size_t count, char* out) const;

    // Whether whole rows go through the vector path on this machine.
    bool vectorised() const { return vector_; }

private:
    std::array<char, 766> bySum_;
    // The table as runs: run i covers the sums from starts_[i] up to the
    // next start and has the character runCharacters_[i]; starts_[0] is 0.
    int runs_ = 0;
    std::array<int16_t, 16> starts_{};
    std::array<char, 16> runCharacters_{};
    bool vector_ = false;
};

} // namespace glw::core
