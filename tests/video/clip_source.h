// A clip made with ffmpeg's lavfi sources, served to the video stage through
// a fake source call table, and the helpers to encode and decode it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/settings_record.h"
#include "base/source_call_table.h"

namespace kavelo::test {

struct Clip {
    int32_t width = 0, height = 0, frames = 0;
    std::vector<uint8_t> bottomUp;  // 32-bit blue-green-red-0, bottom row first
    std::vector<uint8_t> luma;      // Y of every frame (matrix 5, studio levels), top row first
};

// lavfi graph whose source states its size, e.g. "testsrc2=s=352x288:r=25";
// empty clip when ffmpeg fails.
Clip makeClip(const std::string& dir, const std::string& graph, int32_t frames);

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> y, cb, cr;  // cropped to the coded size
};

struct EncodeResult {
    bool ok = false;
    std::map<int32_t, Picture> reconstruction;  // by display index
    std::vector<std::string> messages;
};

struct EncodeOptions {
    int32_t sourceFrames = -1;   // the source ends after this many frames (all when < 0)
    int32_t cancelAtFrame = -1;  // a cancellation arrives while this frame is fetched
};

// Runs the video stage on the clip with the record, writing path.
EncodeResult encodeClip(const Clip& clip, morvane::SettingsRecord record, const std::string& path,
                        EncodeOptions options = {});

// The source call table serving the clip to a whole encoding run.
const morvane::SourceCallTable* clipSource(const Clip& clip);

// Decodes an elementary stream with ffmpeg; empty on failure (errors in log).
std::vector<Picture> decodeStream(const std::string& path, int32_t width, int32_t height,
                                  std::string* log = nullptr);

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Share of samples that differ by at most one.
double withinOne(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace kavelo::test
