/*
 * Runs ffmpeg to make fixtures and reference decodes, drives the converter's own input path, and
 * measures how far two pictures differ. The decode helpers have ffmpeg write raw data to a file
 * and then cut it into frames or samples. SourceSession analyses and opens an input, hands out
 * frames in the layout of ffmpegFrames so that both can be compared directly, and releases
 * everything at its end. It works on process-wide state, so sessions must follow one another and
 * not overlap.
 */
#include "avi_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "job/avi_source.h"
#include "job/input_analysis.h"
#include "run_command.h"
#include "temp_dir.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kavelo::test {
namespace {
// Damaged inputs make libavcodec complain on stderr; the tests check results instead.
const bool quietDecoders = (av_log_set_level(AV_LOG_FATAL), true);
}  // namespace

// With -nostdin ffmpeg does not read the terminal, and -y lets it replace an existing file without
// asking. Its output is printed only on failure.
bool ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = runCommand(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.output.c_str());
    return r.exitCode == 0;
}

std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, const std::string& dir,
                                               int width, int height) {
    // The name is fixed, so a second call with the same directory replaces the first reference
    // file.
    std::string raw = dir + "/reference.bgr0";
    std::vector<std::vector<uint8_t>> frames;
    if (!ffmpeg({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
                 "-pix_fmt", "bgr0", raw}))
        return frames;
    std::string bytes = readFile(raw);
    const size_t size = size_t(width) * size_t(height) * 4;
    // Only whole frames are taken and a partial one at the end is dropped. At 96 x 64 a frame is
    // 24576 bytes.
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
    return frames;
}

std::vector<int16_t> ffmpegAudio(const std::string& path, const std::string& dir) {
    std::string raw = dir + "/reference.s16";
    std::vector<int16_t> pcm;
    if (!ffmpeg({"-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", raw}))
        return pcm;
    std::string bytes = readFile(raw);
    pcm.resize(bytes.size() / 2);
    // The bytes are copied as they are, which matches s16le on a little-endian machine. An odd
    // last byte was already cut off by the division.
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

SourceSession::SourceSession(const std::string& path) {
    // Streams are opened only if the analysis succeeds. The audio reader and MP3 decoder are set
    // up either way, so the destructor can release everything without looking at ok_.
    ok_ = morvane::analyseInput(path.c_str()) && morvane::openStreams();
    morvane::resetAudioReader();
    morvane::initMp3Decoder();
}

SourceSession::~SourceSession() {
    morvane::releaseMp3Decoder();
    morvane::closeStreams();
    morvane::releaseFrameBuffer();
    morvane::freeAudioBuffers();
}

std::vector<uint8_t> SourceSession::frame(int32_t n) const {
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    morvane::VideoFrameStatus status{};
    // A frame counts only if both the call and the status it fills in report zero.
    if (morvane::getVideoFrame(0, n, &pixels, &stride, &status) != 0 || status.resultCode != 0)
        return {};
    const int32_t height = morvane::inputAnalysis().height;
    std::vector<uint8_t> topDown(size_t(stride) * size_t(height));
    // The converter's frame is stored bottom row first, so row 0 of the result comes from row
    // height - 1.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(topDown.data() + size_t(y) * stride, pixels + size_t(height - 1 - y) * stride,
                    size_t(stride));
    return topDown;
}

std::vector<int16_t> SourceSession::audio(int maxChunks) const {
    std::vector<int16_t> pcm;
    for (int i = 0; i < maxChunks; ++i) {
        int32_t covered = 0, bytes = 0;
        const int16_t* buffer = nullptr;
        // An error and the end of the audio both stop the loop, and what was collected so far is
        // returned. The count is in bytes, hence the division by two.
        if (morvane::readAudio(0, i, &covered, &bytes, &buffer) != 0 || bytes == 0) break;
        pcm.insert(pcm.end(), buffer, buffer + bytes / 2);
    }
    return pcm;
}

// Gives decibels, higher being closer. Empty or unequally sized input gives 0, and identical
// pictures give 99 because the formula would divide by zero. If each colour byte is off by one,
// the result is about 48.1.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

int maxColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // 256 is more than two bytes can differ, so a size mismatch fails any limit a test sets.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

}  // namespace kavelo::test
