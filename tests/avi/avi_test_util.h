// Helpers of the AVI input tests: fixtures made by ffmpeg, reference decodes by
// ffmpeg, and an open source session.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::test {

// Runs ffmpeg quietly with args; true on success.
bool ffmpeg(const std::vector<std::string>& args);
// Every picture ffmpeg decodes from path, as top-down BGR0 frames of w x h.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, const std::string& dir,
                                               int width, int height);
// The first audio stream decoded by ffmpeg as interleaved 16-bit PCM.
std::vector<int16_t> ffmpegAudio(const std::string& path, const std::string& dir);

// Analyses path and opens the streams; closes and frees on destruction.
class SourceSession {
public:
    explicit SourceSession(const std::string& path);
    ~SourceSession();
    bool ok() const { return ok_; }
    // Output frame n as a top-down BGR0 picture; empty on failure.
    std::vector<uint8_t> frame(int32_t n) const;
    // All audio through readAudio, until it ends (at most maxChunks calls).
    std::vector<int16_t> audio(int maxChunks = 100000) const;

private:
    bool ok_ = false;
};

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);  // over B, G, R
// Largest absolute difference of the colour bytes (the fourth byte is ignored).
int maxColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace kavelo::test
