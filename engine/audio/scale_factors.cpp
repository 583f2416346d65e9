/*
 * Turns twelve-sample groups of each subband into scale factor indices and decides which of a
 * subband's three indices are sent. computeScaleFactors fills the index array that maxScaleFactors
 * and selectScaleFactors work on. The table decreases, so a smaller index means a larger factor.
 * selectScaleFactors overwrites the indices in place, so later readers see the sent values, not
 * the measured ones.
 */
#include "audio/scale_factors.h"

#include <algorithm>
#include <cmath>

namespace morvane {

int32_t scaleFactorIndex(double m) {
    // The table decreases: find the first entry below m, step back one.
    int32_t lo = 0, hi = kScaleFactorCount;  // answer in [lo, hi)
    if (m > kScaleFactorTable[0]) return 0;
    // hi is either the count or an entry below m, so the loop closes in on the last entry not
    // below m. For m = 0, mid runs 31, 47, 55, 59, 61, 62 and silence gets index 62.
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (kScaleFactorTable[mid] >= m) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void computeScaleFactors(const SubbandBlock& block, int32_t parts, int32_t limit,
                         ScaleIndices& out) {
    for (int32_t s = 0; s < parts; ++s) {
        for (int32_t sb = 0; sb < limit; ++sb) {
            double m = 0;
            for (int j = 0; j < 12; ++j) m = std::max(m, std::fabs(block[s][j][sb]));
            out[s][sb] = scaleFactorIndex(m);
        }
    }
}

void maxScaleFactors(const ScaleIndices& index, int32_t parts, int32_t limit,
                     double out[kSubbands]) {
    for (int32_t sb = 0; sb < kSubbands; ++sb) {
        if (sb >= limit) {
            out[sb] = kScaleFactorTable[kScaleFactorCount];
            continue;
        }
        // Part 0 is read unconditionally, so parts must be at least 1.
        int32_t smallest = index[0][sb];
        for (int32_t s = 1; s < parts; ++s) smallest = std::min(smallest, index[s][sb]);
        out[sb] = kScaleFactorTable[smallest];
    }
}

namespace {

int differenceClass(int32_t d) {
    if (d <= -3) return 0;
    if (d < 0) return 1;
    if (d == 0) return 2;
    if (d < 3) return 3;
    return 4;
}

// Which parts' indices are sent, by [class(d1)][class(d2)].
const int16_t kPattern[5][5] = {
    {123, 122, 122, 133, 123}, {113, 111, 111, 444, 113}, {111, 111, 111, 333, 113},
    {222, 222, 222, 333, 123}, {123, 122, 122, 133, 123},
};

// Each digit names the part whose index that position takes. 444 is chosen when the middle index
// is the largest, so the smaller of the outer two is the minimum of all three.
int32_t applyPattern(int pattern, int32_t& i0, int32_t& i1, int32_t& i2) {
    switch (pattern) {
        case 122:
            i2 = i1;
            return 3;
        case 133:
            i1 = i2;
            return 3;
        case 113:
            i1 = i0;
            return 1;
        case 111:
            i1 = i2 = i0;
            return 2;
        case 222:
            i0 = i2 = i1;
            return 2;
        case 333:
            i0 = i1 = i2;
            return 2;
        case 444:
            i0 = i1 = i2 = std::min(i0, i2);
            return 2;
        default:
            return 0;  // 123: all three sent
    }
}

}  // namespace

// Both differences are taken before the rewrite. Indices 10, 12, 11 give -2 and 1, classes 1 and
// 3, pattern 444: all become 10 and the selection is 2.
void selectScaleFactors(ScaleIndices& index, int32_t limit, int32_t selection[kSubbands]) {
    for (int32_t sb = 0; sb < limit; ++sb) {
        const int32_t d1 = index[0][sb] - index[1][sb];
        const int32_t d2 = index[1][sb] - index[2][sb];
        const int pattern = kPattern[differenceClass(d1)][differenceClass(d2)];
        selection[sb] = applyPattern(pattern, index[0][sb], index[1][sb], index[2][sb]);
    }
}

void makeJointSamples(const SubbandBlock& left, const SubbandBlock& right, int32_t parts,
                      int32_t limit, SubbandBlock& joint) {
    for (int32_t s = 0; s < parts; ++s)
        for (int j = 0; j < 12; ++j)
            for (int32_t sb = 0; sb < limit; ++sb)
                joint[s][j][sb] = 0.5 * (left[s][j][sb] + right[s][j][sb]);
}

}  // namespace morvane
