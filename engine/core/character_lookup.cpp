#include "character_lookup.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLW_X86 1
#endif

namespace glw::core {

namespace {

#ifdef GLW_X86

// The sums of red, green and blue of 16 pixels (48 bytes) as 16-bit lanes,
// in order. Each 128-bit lane holds four whole pixels of one load: lane 0
// pixels 0-3 then 4-7, lane 1 pixels 8-11 then 12-15; the last four are
// loaded from 4 bytes before them (so that nothing past the 48 bytes is
// read) and spread with their own shuffle. A pixel's three bytes are summed
// by two multiply-adds into 32-bit lanes, packed to 16 bits in order.
__attribute__((target("avx2"))) inline __m256i sumsOfSixteen(const uint8_t* rgb, __m256i spread,
                                                             __m256i spreadLate, __m256i ones8,
                                                             __m256i ones16) {
    const __m256i first = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(rgb + 24),
                                              reinterpret_cast<const __m128i*>(rgb));
    const __m256i second = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(rgb + 32),
                                               reinterpret_cast<const __m128i*>(rgb + 12));
    const __m256i a =
        _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(first, spread), ones8), ones16);
    const __m256i b = _mm256_madd_epi16(
        _mm256_maddubs_epi16(_mm256_shuffle_epi8(second, spreadLate), ones8), ones16);
    return _mm256_packs_epi32(a, b);
}

// The run of each sum: a sum lies in run i or later when it is greater than
// start i - 1.
template <int Runs>
__attribute__((target("avx2"))) inline __m256i runsOf(__m256i sum, const __m256i* below) {
    __m256i run = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int i = 0; i + 1 < Runs; ++i)
        run = _mm256_sub_epi16(run, _mm256_cmpgt_epi16(sum, below[i]));
    return run;
}

// 32 pixels a turn, then 16, every constant in a register: each pixel's sum
// (sumsOfSixteen), its run counted by comparing it with the runs' starts,
// and the run's character picked by a byte shuffle. Runs is the count of
// runs (1 to 16), fixed so that the comparisons unroll. Returns how many
// pixels it mapped (a multiple of 16).
template <int Runs>
__attribute__((target("avx2"))) size_t mapThirtyTwoAtATime(const uint8_t* rgb, size_t count,
                                                           char* out, const int16_t* starts,
                                                           const char* characters) {
    // Red, green, blue of four pixels, each followed by a zero byte; lane 1
    // of the second load starts 4 bytes early.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spreadLate =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
    __m256i below[Runs > 1 ? Runs - 1 : 1];
#pragma GCC unroll 16
    for (int i = 1; i < Runs; ++i)
        below[i - 1] = _mm256_set1_epi16(static_cast<int16_t>(starts[i] - 1));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters));
    const __m256i tables = _mm256_broadcastsi128_si256(table);

    size_t done = 0;
    for (; done + 32 <= count; done += 32, rgb += 96, out += 32) {
        const __m256i low =
            runsOf<Runs>(sumsOfSixteen(rgb, spread, spreadLate, ones8, ones16), below);
        const __m256i high =
            runsOf<Runs>(sumsOfSixteen(rgb + 48, spread, spreadLate, ones8, ones16), below);
        // Packing works lane by lane: pixels 0-7, 16-23 | 8-15, 24-31.
        const __m256i runBytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(tables, runBytes));
    }
    if (done + 16 <= count) {
        const __m256i run =
            runsOf<Runs>(sumsOfSixteen(rgb, spread, spreadLate, ones8, ones16), below);
        const __m128i runBytes =
            _mm_packus_epi16(_mm256_castsi256_si128(run), _mm256_extracti128_si256(run, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(table, runBytes));
        done += 16;
    }
    return done;
}

using MapFunction = size_t (*)(const uint8_t*, size_t, char*, const int16_t*, const char*);

template <int... Runs>
constexpr std::array<MapFunction, sizeof...(Runs)>
mapFunctions(std::integer_sequence<int, Runs...>) {
    return {&mapThirtyTwoAtATime<Runs + 1>...};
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
