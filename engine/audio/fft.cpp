#include "audio/fft.h"

#include <cmath>
#include <utility>

namespace morvane {

void makeFftPlan(FftPlan& plan, int32_t size) {
    plan.size = size;
    const int32_t half = size / 2;
    int32_t bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int32_t i = 0; i < half; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        plan.bitReverse[i] = r;
    }
    for (int32_t k = 0; k < half; ++k) {
        const double angle = 2.0 * M_PI * k / size;
        plan.cosine[k] = std::cos(angle);
        plan.sine[k] = std::sin(angle);
    }
}

namespace {

// In-place radix-2 transform of N/2 complex points.
void complexFft(const FftPlan& plan, double* re, double* im) {
    const int32_t n = plan.size / 2;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = plan.bitReverse[i];
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    for (int32_t half = 1; half < n; half *= 2) {
        const int32_t stride = plan.size / (2 * half);  // into the angle table of N
        for (int32_t k = 0; k < half; ++k) {
            const double wr = plan.cosine[k * stride], wi = -plan.sine[k * stride];
            for (int32_t a = k; a < n; a += 2 * half) {
                const int32_t b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

}  // namespace

void fftReal(const FftPlan& plan, const double* x, double* re, double* im) {
    const int32_t n = plan.size / 2;
    double zr[kMaxFftSize / 2], zi[kMaxFftSize / 2];
    for (int32_t i = 0; i < n; ++i) {
        zr[i] = x[2 * i];
        zi[i] = x[2 * i + 1];
    }
    complexFft(plan, zr, zi);
    re[0] = zr[0] + zi[0];
    im[0] = 0;
    re[n] = zr[0] - zi[0];
    im[n] = 0;
    for (int32_t k = 1; k < n; ++k) {
        const int32_t m = n - k;
        // Even part (Z[k] + conj Z[m]) / 2, odd part (Z[k] - conj Z[m]) / 2i.
        const double er = 0.5 * (zr[k] + zr[m]), ei = 0.5 * (zi[k] - zi[m]);
        const double orr = 0.5 * (zi[k] + zi[m]), oi = -0.5 * (zr[k] - zr[m]);
        const double c = plan.cosine[k], s = plan.sine[k];
        re[k] = er + c * orr + s * oi;
        im[k] = ei + c * oi - s * orr;
    }
}

}  // namespace morvane
