// Placeholder until the AVI reader lands.
#include "job/input_analysis.h"

#include <cstdlib>

namespace morvane {

InputAnalysis& inputAnalysis() {
    static InputAnalysis analysis{};
    return analysis;
}

bool analyseInput(const char*) { return false; }
int32_t upsamplingRatio(int32_t*) { return -1; }
double frameRateFactor(int32_t) { return 1.0; }

void freeAudioBuffers() {
    InputAnalysis& a = inputAnalysis();
    std::free(a.sourceBuffer);
    std::free(a.upsampleBuffer);
    std::free(a.convertBuffer);
    a.sourceBuffer = a.upsampleBuffer = a.convertBuffer = nullptr;
}

}  // namespace morvane
