#include "audio/encode_audio.h"

#include "job/progress.h"

namespace morvane {

bool EncodeAudio() {
    postMessage("Audio encoding is not available in this build.");
    return false;
}

}  // namespace morvane
