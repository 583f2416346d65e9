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

// Coding index of the I picture of the GOP holding coding index i.
int32_t gopStartOf(int32_t i, int32_t N, int32_t M);
CodingStep codingStep(int32_t i, int32_t N, int32_t M, int32_t frameCount);
GopSize gopSize(int32_t N, int32_t M, int32_t gopStart, int32_t frameCount);

}  // namespace morvane
