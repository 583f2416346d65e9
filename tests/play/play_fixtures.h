// Small clips made by ffmpeg at test time, and ffmpeg's and ffprobe's view of
// them, for the player's tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::test {

enum class Clip {
    Mp4,        // H.264 + AAC, 320x240, 6 s
    Avi,        // MPEG-4 part 2 + MP3, 320x240, 6 s
    Mp3,        // sound only, 3 s
    SilentMp4,  // H.264 without sound, 320x240, 3 s
    Short,      // H.264 + AAC, 2 s
    ShortAvi,   // MPEG-4 part 2 + MP3 in AVI, 2 s
    Truncated,  // the first half of a 4 s MP4
};

// Makes the clip in dir (once per name); "" when ffmpeg is missing or fails.
std::string makeClip(const std::string& dir, Clip clip);
// ffprobe's container duration in milliseconds; -1 when unknown.
int64_t probeDurationMs(const std::string& path);
// ffmpeg's picture at ms, scaled to width x height, as packed RGB; empty on failure.
std::vector<uint8_t> referenceFrame(const std::string& path, int64_t ms, int width, int height);

// PSNR in dB of two packed RGB pictures of equal size (99 when equal).
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// The spread of the picture's green values (0 for a flat picture).
int greenSpread(const std::vector<uint8_t>& rgb);
// Writes the picture as a PNG under build/test-artifacts/ for a person to look at.
void saveArtifact(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace kavelo::test
