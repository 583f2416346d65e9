// Coding order of a sequence: GOP starts, picture types, display indices and
// the motionTable entry of every coding index.
#pragma once
#include <cstdint>

namespace morvane {

struct CodingStep {
    int32_t codingIndex;
    int32_t pictureType;   // 1 I, 2 P, 3 B
    int32_t displayIndex;  // from the first frame of the run
    int32_t motionEntry;   // motionTable entry (P: 0, B: picture distance)
};

struct GopSize {
    int32_t n, np, nb;  // pictures, P pictures, B pictures
};

// Coding index of the I picture of the GOP holding coding index i. With
// closedGops every GOP is shaped like the first (N - (N - 1) mod M pictures,
// none referring to the GOP before), so a stream can be cut at any GOP.
int32_t gopStartOf(int32_t i, int32_t N, int32_t M, bool closedGops = false);
CodingStep codingStep(int32_t i, int32_t N, int32_t M, int32_t frameCount, bool closedGops = false);
GopSize gopSize(int32_t N, int32_t M, int32_t gopStart, int32_t frameCount,
                bool closedGops = false);

}  // namespace morvane
