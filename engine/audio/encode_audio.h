// The audio stage: codes the job's 16-bit PCM as an MPEG-1 audio stream.
#pragma once

namespace morvane {

bool EncodeAudio();

}  // namespace morvane
