// Tap tables of the chroma subsampling filters, shared by the plain and the
// packed forms. Each output is clip((sum of weight * sample + 256) >> 9).
#pragma once
#include <cstdint>

namespace morvane {

constexpr int kMaxFilterTaps = 12;

struct SubsampleFilter {
    int taps;
    int offset[kMaxFilterTaps];  // sample position of each tap relative to the output's base sample
    int weight[kMaxFilterTaps];
};

// Half-sample siting between samples i and i + 1.
inline constexpr SubsampleFilter kFilterBetween = {
    12,
    {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6},
    {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5}};
// Co-sited with sample i; the taps sum to 514.
inline constexpr SubsampleFilter kFilterCoSited = {
    7, {-5, -3, -1, 0, 1, 3, 5}, {22, -52, 159, 256, 159, -52, 22}};
// Field filters on frame rows: the top field from row j, the bottom field from row j + 1.
inline constexpr SubsampleFilter kFilterTopField = {
    12,
    {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12},
    {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2}};
inline constexpr SubsampleFilter kFilterBottomField = {
    12,
    {13, 11, 9, 7, 5, 3, 1, -1, -3, -5, -7, -9},
    {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, 2}};

// A filter for the packed forms. A mirror-symmetric one is folded: term k
// adds the samples at offset[k] and mirror[k] before one multiply by
// weight[k] (an odd count's middle tap reads its sample twice at half its
// weight), which leaves every sum as it was. Otherwise each term is one tap.
// The terms are padded to an even count with a zero weight.
struct FoldedFilter {
    int terms;
    bool folded;
    int offset[kMaxFilterTaps];
    int mirror[kMaxFilterTaps];
    int weight[kMaxFilterTaps];
};

constexpr FoldedFilter foldFilter(const SubsampleFilter& f) {
    bool symmetric = f.taps % 2 == 0 || f.weight[f.taps / 2] % 2 == 0;
    for (int t = 0; t < f.taps; ++t) {
        const int u = f.taps - 1 - t;
        symmetric = symmetric && f.weight[t] == f.weight[u] &&
                    f.offset[t] + f.offset[u] == f.offset[0] + f.offset[f.taps - 1];
    }
    FoldedFilter folded{};
    folded.folded = symmetric;
    const int n = symmetric ? (f.taps + 1) / 2 : f.taps;
    for (int k = 0; k < n; ++k) {
        folded.offset[k] = f.offset[k];
        folded.mirror[k] = symmetric ? f.offset[f.taps - 1 - k] : f.offset[k];
        folded.weight[k] = f.weight[k];
    }
    if (symmetric && f.taps % 2) folded.weight[n - 1] /= 2;
    if (n % 2) folded.offset[n] = folded.mirror[n] = f.offset[0];
    folded.terms = n + n % 2;
    return folded;
}

// The multiply-add weights of terms 2k and 2k + 1 as one word pair.
constexpr int32_t termPairWeight(const FoldedFilter& f, int k) {
    return static_cast<int32_t>((static_cast<uint32_t>(f.weight[2 * k + 1]) << 16) |
                                (static_cast<uint32_t>(f.weight[2 * k]) & 0xFFFFu));
}

// The output rows of the vertical filter: row(base, lo, hi, filter, output)
// for each, filtering the rows base + offset clamped to lo..hi. fieldBased:
// each field on its own; otherwise rows halfway between frame rows.
template <typename Row>
void forEachVerticalOutput(int32_t height, bool fieldBased, Row row) {
    if (!fieldBased) {
        for (int32_t j = 0; j < height; j += 2) row(j, 0, height - 1, kFilterBetween, j / 2);
        return;
    }
    // Rows of the top field are even, of the bottom field odd.
    for (int32_t j = 0; j + 3 < height; j += 4) {
        row(j, 0, height - 2, kFilterTopField, j / 2);
        row(j, 1, height - 1, kFilterBottomField, j / 2 + 1);
    }
}

}  // namespace morvane
