// The sound of NTSC DVD titles: the job's PCM coded as AC-3 (libavcodec's
// encoder, 192 kbit/s) or kept as 48 kHz 16-bit LPCM, written where the audio
// stage writes its stream.
#pragma once

namespace morvane {

bool encodeAc3Audio();
bool encodeLpcmAudio();

}  // namespace morvane
