/*
 * Builds the ffmpeg argument list that synthesizes a clip: picture and tone each become a lavfi
 * input, followed by the output options and the path.
 */
#include "clip_maker.h"

namespace kavelo::clips {

std::vector<std::string> mjpegPcm(int quality) {
    return {"-c:v", "mjpeg", "-q:v", std::to_string(quality), "-c:a", "pcm_s16le", "-ac", "2"};
}

std::vector<std::string> h264Aac() {
    return {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};
}

std::vector<std::string> ffmpegCommand(const Clip& clip, const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    const std::string duration = ":duration=" + clip.seconds;
    if (!clip.picture.empty()) {
        // The defaults give "testsrc2=size=320x240:rate=25:duration=2"; a filter is joined with a
        // comma, which chains it inside the same lavfi graph.
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 clip.picture + "=size=" + clip.size + ":rate=" + clip.rate +
                                     duration + (clip.filter.empty() ? "" : "," + clip.filter)});
    }
    if (clip.tone > 0) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(clip.tone) +
                                     ":sample_rate=" + std::to_string(clip.sampleRate) + duration});
    }
    // These must follow the inputs, since ffmpeg applies options to the next file named.
    argv.insert(argv.end(), clip.codec.begin(), clip.codec.end());
    argv.push_back(path);
    return argv;
}

}  // namespace kavelo::clips
