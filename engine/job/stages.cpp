#include "job/stages.h"

#include "AVILib/avi_source.h"
#include "audio/encode_audio.h"
#include "mux/multiplex.h"
#include "video/video_stage.h"

namespace morvane {

StageSet realStages() {
    return StageSet{openStreams, closeStreams, encodeVideo, EncodeAudio, multiplexStreams};
}

StageSet& stageSet() {
    static StageSet stages = realStages();
    return stages;
}

}  // namespace morvane
