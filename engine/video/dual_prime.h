// Dual-prime vector arithmetic of frame pictures (ISO/IEC 13818-2): the
// opposite-parity vector of each field derived from the same-parity vector.
#pragma once
#include <cstdint>

namespace morvane {

struct FieldVector {
    int32_t x, y;  // half-pels; vertical in field lines
};

// Opposite-parity vectors for the top field (from the bottom reference field)
// and the bottom field (from the top one). The temporal distance scales the
// vector by m/2 rounded away from zero; e moves it by half a frame line.
struct DualPrimeVectors {
    FieldVector forTop, forBottom;
};

inline int32_t scaleDualPrime(int32_t v, int32_t m) { return (v * m + (v > 0 ? 1 : 0)) >> 1; }

inline DualPrimeVectors deriveDualPrime(FieldVector same, int32_t dmvX, int32_t dmvY,
                                        bool topFieldFirst) {
    const int32_t mTop = topFieldFirst ? 1 : 3, mBottom = topFieldFirst ? 3 : 1;
    return {{scaleDualPrime(same.x, mTop) + dmvX, scaleDualPrime(same.y, mTop) - 1 + dmvY},
            {scaleDualPrime(same.x, mBottom) + dmvX, scaleDualPrime(same.y, mBottom) + 1 + dmvY}};
}

}  // namespace morvane
