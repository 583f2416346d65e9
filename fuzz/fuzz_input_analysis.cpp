// Fuzz target: the input analysis on arbitrary bytes, then a few frames and
// audio chunks through the source as a conversion would fetch them.
#include <cstdint>

#include "fuzz_support.h"
#include "job/avi_source.h"
#include "job/avi_source_state.h"
#include "job/input_analysis.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavelo::fuzz::MemoryFile file(data, size);
    if (!file.ok()) return 0;
    // The streaming reader is a separate pipeline with its own decoders; keep it out.
    aviSource().fallbackUse = AviSource::Fallback::kNever;
    if (analyseInput(file.path().c_str()) && openStreams()) {
        resetAudioReader();
        initMp3Decoder();
        for (int32_t n = 0; n < std::min(outputFrameCount(), 8); ++n) {
            uint8_t* pixels = nullptr;
            int32_t stride = 0;
            VideoFrameStatus status{};
            getVideoFrame(0, n, &pixels, &stride, &status);
        }
        for (int i = 0; i < 8; ++i) {
            int32_t covered = 0, bytes = 0;
            const int16_t* pcm = nullptr;
            if (readAudio(0, i, &covered, &bytes, &pcm) != 0) break;
        }
        releaseMp3Decoder();
        closeStreams();
        releaseFrameBuffer();
    }
    freeAudioBuffers();
    return 0;
}
