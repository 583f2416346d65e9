// Radix-2 complex FFT of 512 or 1024 points for the psychoacoustic models.
#pragma once
#include <cstdint>

namespace morvane {

constexpr int kMaxFftSize = 1024;

struct FftPlan {
    int32_t size;
    int32_t bitReverse[kMaxFftSize];
    double cosine[kMaxFftSize / 2];  // cos(2 pi k / size)
    double sine[kMaxFftSize / 2];    // sin(2 pi k / size)
};

// size: a power of two up to kMaxFftSize.
void makeFftPlan(FftPlan& plan, int32_t size);

// In place: X[k] = sum x[n] exp(-2 pi i k n / size).
void fftForward(const FftPlan& plan, double* re, double* im);

}  // namespace morvane
