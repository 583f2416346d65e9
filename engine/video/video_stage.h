// The video stage: codes the job's frames as an MPEG-1 or MPEG-2 elementary stream.
#pragma once

namespace morvane {

bool encodeVideo();

}  // namespace morvane
