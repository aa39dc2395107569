#include "character_lookup.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLW_X86 1
#endif

namespace glw {

namespace {

#ifdef GLW_X86

// The byte of pixel i's channel (0 red, 1 green, 2 blue) within load
// `part` of three 16-byte loads of 16 pixels; 0x80 (a zero byte) where it
// lies in another load.
struct Gather {
    alignas(16) uint8_t mask[3][3][16]; // [channel][part][pixel]
    constexpr Gather() : mask{} {
        for (int channel = 0; channel < 3; ++channel)
            for (int part = 0; part < 3; ++part)
                for (int i = 0; i < 16; ++i) {
                    const int at = 3 * i + channel;
                    mask[channel][part][i] =
                        at / 16 == part ? static_cast<uint8_t>(at % 16) : uint8_t{0x80};
                }
    }
};
constexpr Gather kGather;

// 16 pixels a turn: the three channels are gathered with byte shuffles,
// summed in 16-bit lanes, each sum's run counted by comparing it with the
// runs' starts, and the run's character picked by one more shuffle.
// Returns how many pixels it mapped (a multiple of 16).
__attribute__((target("avx2"))) size_t mapSixteenAtATime(const uint8_t* rgb, size_t count,
                                                         char* out, const int16_t* starts,
                                                         int runs, const char* characters) {
    __m128i gather[3][3];
    for (int c = 0; c < 3; ++c)
        for (int p = 0; p < 3; ++p)
            gather[c][p] = _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.mask[c][p]));
    // A sum lies in run i or later when it is greater than start - 1.
    __m256i below[16];
    for (int i = 1; i < runs; ++i)
        below[i] = _mm256_set1_epi16(static_cast<int16_t>(starts[i] - 1));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters));

    size_t done = 0;
    for (; done + 16 <= count; done += 16, rgb += 48, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        __m256i sum = _mm256_setzero_si256();
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i bytes = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(a, gather[channel][0]),
                             _mm_shuffle_epi8(b, gather[channel][1])),
                _mm_shuffle_epi8(c, gather[channel][2]));
            sum = _mm256_add_epi16(sum, _mm256_cvtepu8_epi16(bytes));
        }
        __m256i run = _mm256_setzero_si256();
        for (int i = 1; i < runs; ++i)
            run = _mm256_sub_epi16(run, _mm256_cmpgt_epi16(sum, below[i]));
        const __m128i runBytes =
            _mm_packus_epi16(_mm256_castsi256_si128(run), _mm256_extracti128_si256(run, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(table, runBytes));
    }
    return done;
}

bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

} // namespace

CharacterLookup::CharacterLookup(const std::array<char, 766>& characterOfSum)
    : bySum_(characterOfSum) {
    runs_ = 0;
    for (int s = 0; s <= 765; ++s) {
        if (s > 0 && bySum_[static_cast<size_t>(s)] == bySum_[static_cast<size_t>(s) - 1]) continue;
        if (runs_ == 16) {
            runs_ = 17; // too many for one shuffle: the table alone serves
            break;
        }
        starts_[static_cast<size_t>(runs_)] = static_cast<int16_t>(s);
        runCharacters_[static_cast<size_t>(runs_)] = bySum_[static_cast<size_t>(s)];
        ++runs_;
    }
#ifdef GLW_X86
    vector_ = runs_ <= 16 && processorHasAvx2();
#endif
}

void CharacterLookup::map(const uint8_t* rgb, size_t count, char* out) const {
    size_t done = 0;
#ifdef GLW_X86
    if (vector_)
        done = mapSixteenAtATime(rgb, count, out, starts_.data(), runs_, runCharacters_.data());
#endif
    const char* table = bySum_.data();
    for (rgb += 3 * done; done < count; ++done, rgb += 3)
        out[done] = table[rgb[0] + rgb[1] + rgb[2]];
}

} // namespace glw
