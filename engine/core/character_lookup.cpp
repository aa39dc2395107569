#include "character_lookup.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLW_X86 1
#endif

namespace glw::core {

namespace {

#ifdef GLW_X86

// The sums of red, green and blue of the four pixels in a vector's first 12
// bytes, as 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i sumsOfFour(__m128i pixels, __m128i spread,
                                                          __m128i ones8, __m128i ones16) {
    return _mm_madd_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(pixels, spread), ones8), ones16);
}

// 16 pixels a turn, every constant in a register: the 48 bytes are cut into
// four vectors of four whole pixels, each pixel's three bytes summed by two
// multiply-adds into 16-bit lanes, each sum's run counted by comparing it
// with the runs' starts, and the run's character picked by a byte shuffle.
// Runs is the count of runs (1 to 16), fixed so that the comparisons unroll.
// Returns how many pixels it mapped (a multiple of 16).
template <int Runs>
__attribute__((target("avx2"))) size_t mapSixteenAtATime(const uint8_t* rgb, size_t count,
                                                         char* out, const int16_t* starts,
                                                         const char* characters) {
    // Red, green, blue of four pixels, each followed by a zero byte.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i ones8 = _mm_set1_epi8(1), ones16 = _mm_set1_epi16(1);
    // A sum lies in run i or later when it is greater than start - 1.
    __m256i below[Runs > 1 ? Runs - 1 : 1];
    for (int i = 1; i < Runs; ++i)
        below[i - 1] = _mm256_set1_epi16(static_cast<int16_t>(starts[i] - 1));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters));

    size_t done = 0;
    for (; done + 16 <= count; done += 16, rgb += 48, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        const __m128i low =
            _mm_packs_epi32(sumsOfFour(a, spread, ones8, ones16),
                            sumsOfFour(_mm_alignr_epi8(b, a, 12), spread, ones8, ones16));
        const __m128i high =
            _mm_packs_epi32(sumsOfFour(_mm_alignr_epi8(c, b, 8), spread, ones8, ones16),
                            sumsOfFour(_mm_srli_si128(c, 4), spread, ones8, ones16));
        const __m256i sum = _mm256_set_m128i(high, low);
        __m256i run = _mm256_setzero_si256();
        for (int i = 0; i + 1 < Runs; ++i)
            run = _mm256_sub_epi16(run, _mm256_cmpgt_epi16(sum, below[i]));
        const __m128i runBytes =
            _mm_packus_epi16(_mm256_castsi256_si128(run), _mm256_extracti128_si256(run, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(table, runBytes));
    }
    return done;
}

using MapFunction = size_t (*)(const uint8_t*, size_t, char*, const int16_t*, const char*);

template <int... Runs>
constexpr std::array<MapFunction, sizeof...(Runs)>
mapFunctions(std::integer_sequence<int, Runs...>) {
    return {&mapSixteenAtATime<Runs + 1>...};
}
// The function for r runs at index r - 1.
constexpr auto kMapByRuns = mapFunctions(std::make_integer_sequence<int, 16>{});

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
        done = kMapByRuns[static_cast<size_t>(runs_ - 1)](rgb, count, out, starts_.data(),
                                                          runCharacters_.data());
#endif
    const char* table = bySum_.data();
    for (rgb += 3 * done; done < count; ++done, rgb += 3)
        out[done] = table[rgb[0] + rgb[1] + rgb[2]];
}

} // namespace glw::core
