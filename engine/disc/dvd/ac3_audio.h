// The sound of NTSC DVD titles: the job's PCM coded as AC-3 (libavcodec's
// encoder, 192 kbit/s), written where the audio stage writes its stream.
#pragma once

namespace morvane {

bool encodeAc3Audio();

}  // namespace morvane
