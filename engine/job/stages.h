// The seam between the encoding run and the source and stages it drives, so
// the run can be exercised with fakes.
#pragma once
#include <cstdint>

namespace morvane {

struct StageSet {
    bool (*openSource)();
    void (*closeSource)();
    bool (*video)();
    bool (*audio)();
    bool (*multiplex)(int32_t multiplexVideo, int32_t multiplexAudio);
};

StageSet& stageSet();         // current stages (real ones unless a test replaced them)
StageSet realStages();

}  // namespace morvane
