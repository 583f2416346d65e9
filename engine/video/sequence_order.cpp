#include "video/sequence_order.h"

#include <algorithm>

namespace morvane {
namespace {

// Closed GOPs all take the first GOP's shape: an I picture first in display
// order, then P pictures with their B pictures, so that none refers to the
// GOP before. Their length keeps the last picture a P picture.
int32_t closedGopLength(int32_t N, int32_t M) { return N - (N - 1) % M; }

// Picture type and display index of coding index i in the rhythm of P and B
// pictures that starts at coding index base (an I picture shown first).
CodingStep rhythmStep(int32_t i, int32_t base, int32_t M, int32_t frameCount) {
    const int32_t local = i - base;
    CodingStep step{i, 2, 0, 0};
    if (local > 0 && (local - 1) % M != 0) {
        step.pictureType = 3;
        step.displayIndex = i - 1;
        step.motionEntry = (local - 2) % M + 1;
        return step;
    }
    step.displayIndex = local == 0 ? i : std::min(i + M - 1, frameCount - 1);
    return step;
}

}  // namespace

int32_t gopStartOf(int32_t i, int32_t N, int32_t M, bool closedGops) {
    if (closedGops) return i / closedGopLength(N, M) * closedGopLength(N, M);
    return std::max(0, N * ((M + i - 1) / N) - M + 1);
}

CodingStep codingStep(int32_t i, int32_t N, int32_t M, int32_t frameCount, bool closedGops) {
    const int32_t gopStart = gopStartOf(i, N, M, closedGops);
    // Open GOPs keep the first GOP's rhythm over the whole sequence.
    CodingStep step = rhythmStep(i, closedGops ? gopStart : 0, M, frameCount);
    if (i == gopStart) step.pictureType = 1;
    return step;
}

GopSize gopSize(int32_t N, int32_t M, int32_t gopStart, int32_t frameCount, bool closedGops) {
    const bool first = gopStart == 0 || closedGops;
    const int32_t length = closedGops ? closedGopLength(N, M) : first ? N - M + 1 : N;
    const int32_t n = std::min(length, frameCount - gopStart);
    const int32_t np = first ? (n + 2 * M - 2) / M - 1 : (n + M - 1) / M - 1;
    return {n, np, n - np - 1};
}

}  // namespace morvane
