/*
 * Connects the encoding run to the real source, stages and multiplexer through one shared,
 * replaceable set of function pointers.
 */
#include "job/stages.h"

#include "job/audio_beside_video.h"
#include "job/job_source.h"
#include "mux/multiplex_stage.h"

namespace morvane {

StageSet realStages() {
    return StageSet{openJobSource, closeJobSource, videoWithAudioBeside, audioAfterVideo,
                    multiplexStreams};
}

StageSet& stageSet() {
    // Filled on the first call; the returned reference lets a caller replace entries for later
    // runs.
    static StageSet stages = realStages();
    return stages;
}

}  // namespace morvane
