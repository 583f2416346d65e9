// FFT of 512 or 1024 real samples for the psychoacoustic models: a complex
// FFT of half the size over the even/odd pairs, then one split pass.
#pragma once
#include <cstdint>

namespace morvane {

constexpr int kMaxFftSize = 1024;

struct FftPlan {
    int32_t size;                         // real input length N
    int32_t bitReverse[kMaxFftSize / 2];  // of the N/2-point complex transform
    double cosine[kMaxFftSize / 2];       // cos(2 pi k / N)
    double sine[kMaxFftSize / 2];         // sin(2 pi k / N)
    // The twiddles of each butterfly stage side by side: the stage of
    // half-size h holds cosine[k N / 2h] and -sine[k N / 2h] at h - 1 + k.
    double stageCosine[kMaxFftSize / 2];
    double stageSine[kMaxFftSize / 2];
};

// size: a power of two from 4 up to kMaxFftSize.
void makeFftPlan(FftPlan& plan, int32_t size);

// X[k] = sum x[n] exp(-2 pi i k n / N) for k = 0..N/2; re and im hold N/2 + 1.
void fftReal(const FftPlan& plan, const double* x, double* re, double* im);

}  // namespace morvane
