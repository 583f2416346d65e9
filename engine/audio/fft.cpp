#include "audio/fft.h"

#include <cmath>
#include <cstring>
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
    for (int32_t h = 1; h < half; h *= 2) {
        for (int32_t k = 0; k < h; ++k) {
            plan.stageCosine[h - 1 + k] = plan.cosine[k * (size / (2 * h))];
            plan.stageSine[h - 1 + k] = -plan.sine[k * (size / (2 * h))];
        }
    }
}

namespace {

// Two doubles as one vector: every lane computes exactly what a double does.
using DoublePair = double __attribute__((vector_size(16)));

template <typename T>
T load(const double* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(double* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The butterfly (or two) at k of a group: a = a + w b, b = a - w b.
template <typename T>
void butterfly(const double* wr, const double* wi, double* ra, double* ia, double* rb, double* ib,
               int32_t k) {
    const T r = load<T>(rb + k), i = load<T>(ib + k);
    const T cr = load<T>(wr + k), ci = load<T>(wi + k);
    const T tr = r * cr - i * ci;
    const T ti = r * ci + i * cr;
    const T ar = load<T>(ra + k), ai = load<T>(ia + k);
    store(rb + k, ar - tr);
    store(ib + k, ai - ti);
    store(ra + k, ar + tr);
    store(ia + k, ai + ti);
}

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
    // The butterflies of a stage are independent: taken group by group, the
    // k of a group are contiguous, two to a vector from half-size 2 on.
    for (int32_t half = 1; half < n; half *= 2) {
        const double* wr = plan.stageCosine + half - 1;
        const double* wi = plan.stageSine + half - 1;
        for (int32_t group = 0; group < n; group += 2 * half) {
            double* ra = re + group;
            double* ia = im + group;
            if (half == 1) {
                butterfly<double>(wr, wi, ra, ia, ra + half, ia + half, 0);
                continue;
            }
            for (int32_t k = 0; k < half; k += 2)
                butterfly<DoublePair>(wr, wi, ra, ia, ra + half, ia + half, k);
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
