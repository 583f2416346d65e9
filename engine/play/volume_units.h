// Player volume in hundredths of a decibel (0 full, -10000 silent) and the
// linear amplitude factor the pipeline takes.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvane {

constexpr int32_t kSilentVolume = -10000;

inline double volumeToLinear(int32_t hundredthsOfDb) {
    const int32_t v = std::clamp<int32_t>(hundredthsOfDb, kSilentVolume, 0);
    return std::pow(10.0, double(v) / 2000.0);
}

inline int32_t linearToVolume(double linear) {
    if (!(linear > 0.0)) return kSilentVolume;
    const double v = std::round(2000.0 * std::log10(linear));
    return int32_t(std::clamp(v, double(kSilentVolume), 0.0));
}

}  // namespace morvane
