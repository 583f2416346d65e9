// Generated clips for tests and benchmarks: a lavfi picture source and a
// tone, coded by ffmpeg with the options a fixture asks for.
#pragma once
#include <string>
#include <vector>

namespace kavelo::clips {

struct Clip {
    std::string picture = "testsrc2";  // lavfi picture source; empty: no picture
    std::string filter;  // lavfi filters after the source, e.g. "noise=alls=60:allf=t+u"
    std::string size = "320x240";
    std::string rate = "25";
    std::string seconds = "2";
    int tone = 440;  // Hz of a sine tone; 0: no sound
    int sampleRate = 48000;
    std::vector<std::string> codec;  // output options: codecs, bit rates, tags
};

// MJPEG pictures and 16-bit stereo PCM, the AVI that every preset reads.
std::vector<std::string> mjpegPcm(int quality);
// H.264 and AAC, the MP4 of the transcoding and any-input cases.
std::vector<std::string> h264Aac();

// The ffmpeg command line that writes the clip to path (replacing it).
std::vector<std::string> ffmpegCommand(const Clip& clip, const std::string& path);

}  // namespace kavelo::clips
