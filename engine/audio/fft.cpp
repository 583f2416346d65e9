#include "audio/fft.h"

#include <cmath>
#include <utility>

namespace morvane {

void makeFftPlan(FftPlan& plan, int32_t size) {
    plan.size = size;
    int32_t bits = 0;
    while ((1 << bits) < size) ++bits;
    for (int32_t i = 0; i < size; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
        plan.bitReverse[i] = r;
    }
    for (int32_t k = 0; k < size / 2; ++k) {
        const double angle = 2.0 * M_PI * k / size;
        plan.cosine[k] = std::cos(angle);
        plan.sine[k] = std::sin(angle);
    }
}

void fftForward(const FftPlan& plan, double* re, double* im) {
    const int32_t n = plan.size;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = plan.bitReverse[i];
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    for (int32_t half = 1; half < n; half *= 2) {
        const int32_t stride = n / (2 * half);
        for (int32_t start = 0; start < n; start += 2 * half) {
            for (int32_t k = 0; k < half; ++k) {
                const double wr = plan.cosine[k * stride];
                const double wi = -plan.sine[k * stride];
                const int32_t a = start + k, b = a + half;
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

}  // namespace morvane
