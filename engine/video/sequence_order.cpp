#include "video/sequence_order.h"

#include <algorithm>

namespace morvane {

int32_t gopStartOf(int32_t i, int32_t N, int32_t M) {
    return std::max(0, N * ((M + i - 1) / N) - M + 1);
}

CodingStep codingStep(int32_t i, int32_t N, int32_t M, int32_t frameCount) {
    CodingStep step{i, 2, 0, 0};
    if (i > 0 && (i - 1) % M != 0) {
        step.pictureType = 3;
        step.displayIndex = i - 1;
        step.motionEntry = (i - 2) % M + 1;
        return step;
    }
    step.displayIndex = i == 0 ? 0 : std::min(i + M - 1, frameCount - 1);
    if (i == gopStartOf(i, N, M)) step.pictureType = 1;
    return step;
}

GopSize gopSize(int32_t N, int32_t M, int32_t gopStart, int32_t frameCount) {
    const bool first = gopStart == 0;
    const int32_t n = std::min(first ? N - M + 1 : N, frameCount - gopStart);
    const int32_t np = first ? (n + 2 * M - 2) / M - 1 : (n + M - 1) / M - 1;
    return {n, np, n - np - 1};
}

}  // namespace morvane
