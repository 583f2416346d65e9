/*
 * Tests a dwRate/dwScale pair against the limits and words the complaint, an empty string meaning
 * nothing to report. The check by path only fetches the pair from the stream header and hands it
 * on.
 */
#include "AVILib/rate_check.h"

#include <cstdio>

#include "AVILib/AVIReadHandler.h"
#include "AVILib/MyError.h"

namespace morvane {

std::string videoRateProblem(uint32_t rate, uint32_t scale) {
    char text[160];
    // Comes before the division, which needs a nonzero scale; when both are 0, dwRate is the one
    // named.
    if (rate == 0 || scale == 0) {
        std::snprintf(text, sizeof text, "the video stream's %s is 0", rate == 0 ? "dwRate" : "dwScale");
        return text;
    }
    // Divided as double, so 30000/1001 gives about 29.97, not 29.
    const double fps = double(rate) / scale;
    if (fps > kMaxFramesPerSecond || fps < kMinFramesPerSecond) {
        std::snprintf(text, sizeof text,
                      "the video stream's dwRate/dwScale %u/%u claims %g frames/s (%g to %g allowed)",
                      rate, scale, fps, kMinFramesPerSecond, kMaxFramesPerSecond);
        return text;
    }
    return {};
}

std::string aviVideoRateProblem(const char* path) {
    try {
        const auto file = AVIReadHandler::create(path);
        const AVIReadStream* video = file->getStream(makeFourcc("vids"), 0);
        return video ? videoRateProblem(video->header().dwRate, video->header().dwScale) : "";
    } catch (const MyError&) {
        return {};
    }
}

}  // namespace morvane
