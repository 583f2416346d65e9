#include "job/stages.h"

#include "AVILib/avi_source.h"
#include "job/audio_beside_video.h"
#include "mux/multiplex.h"

namespace morvane {

StageSet realStages() {
    return StageSet{openStreams, closeStreams, videoWithAudioBeside, audioAfterVideo,
                    multiplexStreams};
}

StageSet& stageSet() {
    static StageSet stages = realStages();
    return stages;
}

}  // namespace morvane
