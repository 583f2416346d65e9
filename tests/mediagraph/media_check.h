// Fixtures made by ffmpeg and checks by ffprobe/ffmpeg for the transcoder and
// libtessaly tests: the independent view of what we write.
#pragma once
#include <string>
#include <vector>

namespace kavelo::test {

// A clip of lavfi test sources (testsrc2 picture, sine sound); codecArgs are
// ffmpeg's output options (codecs, container). No picture when size is empty,
// no sound when withAudio is false.
bool makeClip(const std::string& path, const std::vector<std::string>& codecArgs,
              double seconds = 2.0, const std::string& size = "320x240", int rate = 25,
              bool withAudio = true);

// A minute of small picture with sound, quick to make and long enough to
// convert that a test can act while the conversion runs.
bool makeLongClip(const std::string& path);

struct StreamFacts {
    std::string type;  // "video" or "audio"
    std::string codec;
    std::string tag;    // codec_tag_string
    double start = -1;  // time of the first packet, seconds
    double end = -1;    // end of the last packet, seconds
    long packets = 0;
    double length() const { return end - start; }
};

std::vector<StreamFacts> probeStreams(const std::string& file);
// The container's duration in seconds (-1 when ffprobe gives none).
double formatDuration(const std::string& file);
// Frame rate of the first video stream as ffprobe gives it (r_frame_rate).
double videoRate(const std::string& file);
// Frames ffmpeg decodes from the first video stream.
long decodedFrames(const std::string& file);
// Lowest PSNR of Y over the frames both files have, frame n against frame n.
double minPsnrY(const std::string& output, const std::string& source);

}  // namespace kavelo::test
