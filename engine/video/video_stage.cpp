#include "video/video_stage.h"

#include "job/progress.h"

namespace morvane {

bool encodeVideo() {
    postMessage("Video encoding is not available in this build.");
    return false;
}

}  // namespace morvane
