// The audio stage on its own thread beside the video stage: its progress and
// texts are kept and handed on when the audio stage's turn comes, so the host
// sees the stages in their order; only the waiting is shorter.
#pragma once
#include <cstdint>

namespace morvane {

// The video stage, with the audio stage started beside it when the run does
// audio. When the video stage fails or is cancelled the audio stage is
// stopped and its stream removed, as if it had never run.
bool videoWithAudioBeside();
// The audio stage: the one running beside the video, finished and handed on,
// or else run now.
bool audioAfterVideo();

// The coder of the audio stage: MPEG audio (EncodeAudio) unless a disc job
// asks for another sound format; null restores EncodeAudio.
using AudioCoder = bool (*)();
void setAudioCoder(AudioCoder coder);

}  // namespace morvane
