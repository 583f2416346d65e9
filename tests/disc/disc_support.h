// Helpers of the disc acceptance tests: clips made by ffmpeg, whole
// conversions through kavelo-convert, and what ffprobe and ffmpeg (the
// independent decoders) read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run_command.h"

namespace kavelo::test {

// ffmpeg -v error -y <args>; false (with its output on stderr) on failure.
bool makeWithFfmpeg(const std::vector<std::string>& args);
// kavelo-convert --verbose -y --preset <preset> --tv <tv> <in> <out>.
CommandResult convert(const std::string& preset, const std::string& tv, const std::string& in,
                      const std::string& out);
// ffprobe's csv lines (without the section name) of the entries of the streams.
std::vector<std::string> probeLines(const std::string& file, const std::string& streams,
                                    const std::string& entries);
// One value of the first stream of a kind ("v" or "a").
std::string probeValue(const std::string& file, const std::string& streams,
                       const std::string& entry);
// PTS (90 kHz) of the video packets that carry one, in file order.
std::vector<int64_t> videoPts(const std::string& file);
// When a stream's packets ("v" or "a") start and stop playing, in seconds
// (each packet's time stamp, and its end by its duration), as ffprobe reads them.
struct PlaySpan {
    double start = 0, end = 0;
    int packets = 0;
};
PlaySpan playSpan(const std::string& file, const std::string& stream);
// Decoded pictures, counted by ffprobe.
int countFrames(const std::string& file);
// The whole sound decoded by ffmpeg to 16-bit PCM (channels as given, at rate).
std::vector<int16_t> decodeSound(const std::string& file, int channels, int rate);
// Picture n of a file as 8-bit grey (luma), w x h after ffmpeg's own scaling to w x h.
std::vector<uint8_t> lumaFrame(const std::string& file, int n, int w, int h,
                               const std::string& filter = "");
// Every picture of a file in display order, none dropped or repeated for timing,
// as 8-bit grey (luma) after ffmpeg's own scaling to w x h; with a display
// rate (e.g. "30000/1001"), the frames a display of that rate shows instead.
std::vector<std::vector<uint8_t>> lumaPictures(const std::string& file, int w, int h,
                                               const std::string& displayRate = "");
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// PSNR-Y at 160x120 of an output picture against its source picture: about
// 40 dB or more when they are the same picture, below 30 against a neighbour.
constexpr double kSamePicture = 34;
// Where output picture n is not source picture n: empty when every source
// picture is in its place, else the first misplaced one and how many are.
std::string misplacedPictures(const std::string& output, const std::string& source);

}  // namespace kavelo::test
