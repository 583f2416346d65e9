// Fixtures made by ffmpeg and checks by ffprobe/ffmpeg for the transcoder and
// libtessaly tests: the independent view of what we write.
#pragma once
#include <cstdint>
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

// Sync fixtures: black picture with one white frame, silence with a 0.1 s
// 1 kHz burst that starts at the same instant. Made by ffmpeg from lavfi with
// the given rate and codec options; videoFilter is appended to the picture's
// filters, and the sound starts soundDelay seconds after the picture.
struct FlashClip {
    std::string rate = "25";  // ffmpeg's frame rate text
    int flashFrame = 25;      // index of the white frame in the source
    double flashAt = 1.0;     // its time in the file
    std::string videoFilter;  // e.g. a setpts for a variable rate
    double soundDelay = 0;
    std::vector<std::string> codecArgs;
};
bool makeFlashClip(const std::string& path, const FlashClip& clip);
// The QuickTime file of the edit-list case: H.264 with two B-frames at 23.976
// frames/s, so that ffmpeg writes an edit list, and its flash at frame 24.
FlashClip editListMov();

// Index of the first decoded frame that is mostly white (mean Y above 128), and
// its time; -1 when there is none.
long flashFrame(const std::string& file, double* time = nullptr);
// Start of the first sound after silence, in seconds; -1 when there is none.
double burstTime(const std::string& file);

// The first picture of the first video stream as 8-bit grey, ffmpeg's view
// (a source's display matrix applied); false when it does not decode.
bool firstPictureGrey(const std::string& file, std::vector<uint8_t>& pixels, int& width,
                      int& height);
// Average bits per second of the first video stream: its packets over its duration.
double videoBitRate(const std::string& file);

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
