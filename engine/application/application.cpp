#include "application.h"
#include "core/render_text.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/messages.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace glw {

namespace {

// splitmix64: small and good enough to pick one of six render modes.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Re-seeded from the time of day on every call, as mode 7 asks. The time is
// mixed into the running state rather than replacing it, so calls within the
// same clock tick still draw different numbers.
double randomFromTimeOfDay() {
    thread_local uint64_t state = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    state ^= static_cast<uint64_t>(ns % (86'400'000'000'000LL));
    return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53;
}

// The rights are the author's, named with the year; the site and address
// are the maker's, those of the product's "Site officiel Tarnwick" shortcut.
const char kAProposTexte[] =
    "La bibliothèque de composants Glyphwright et les algorithmes qu'elle contient sont la "
    "propriété de leur auteur, Mathis Tarnwick (© 2026) ; pour en savoir plus, visitez "
    "https://www.tarnwick.example/ ou écrivez à contact@tarnwick.example.";

} // namespace

double roundHalfEven(double value) {
    return std::nearbyint(value);
}

uint8_t Application::Luminosite(int32_t Coul) {
    return core::levelOfColour(Coul);
}

int32_t Application::ConvCoul(uint8_t bLum, uint8_t bRendu) {
    if (bRendu == 7) bRendu = static_cast<uint8_t>(std::floor(6.0 * randomFromTimeOfDay()));
    const int32_t L = bLum;
    auto rgb = [](int32_t r, int32_t g, int32_t b) { return r + 256 * g + 65536 * b; };
    switch (bRendu) {
    case 0:
        return rgb(255 - L, 255 - L, 255 - L);
    case 1:
        return rgb(L, L, L);
    case 2:
        return rgb(L, 0, 0);
    case 3:
        return rgb(0, L, 0);
    case 4:
        return rgb(0, 0, L);
    case 5: {
        const int32_t g = (L + 1) / 3;
        return rgb(g, g, g);
    }
    case 6: {
        const int32_t g = 255 - (L + 1) / 3;
        return rgb(g, g, g);
    }
    default:
        return 0;
    }
}

void Application::APropos() {
    showMessage(kIconInformation, kButtonsOk, "A propos...", kAProposTexte);
}

void Application::About() {
    APropos();
}

void Application::Annule() {
    AnnulationDemandee = true;
}

void Application::PreparerTableLuminosites(const std::string& ramp) {
    TableLuminosites.fill(0);
    const std::string codes = utf8ToCp1252(ramp);
    // The position counter is 16-bit: p + 1 overflows at the 32,767th character.
    if (codes.size() >= 32767) raiseError(kOverflow);
    for (size_t p = 1; p <= codes.size(); ++p) {
        const auto c = static_cast<unsigned char>(codes[p - 1]);
        TableLuminosites[c] =
            static_cast<uint8_t>(roundHalfEven(255.0 / static_cast<double>(p + 1)));
    }
}

void Application::SignalerProgression(int64_t done, int64_t total) {
    if (total == 0) raiseError(kDivisionByZero);
    float pourcentage =
        static_cast<float>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    if (progression_) progression_(pourcentage);
}

} // namespace glw
