/*
 * Puts a known clip through the encoder and measures the outcome. makeClip has ffmpeg render a
 * filter graph into frames, encodeClip offers them to encodeVideo through a call table and
 * collects its messages and reconstructed pictures, and decodeStream has ffmpeg decode a written
 * stream so that psnr and withinOne can compare pictures. The callbacks receive no pointer to the
 * clip or the result; they find both in file-level variables, and the run itself is the engine's
 * shared encodingRun, so encodes must not overlap.
 */
#include "clip_source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "job/encoding_run.h"
#include "run_command.h"
#include "temp_dir.h"
#include "video/encoder_state.h"
#include "video/kernels.h"
#include "video/setup.h"
#include "video/video_stage.h"

namespace kavelo::test {
namespace {

const Clip* g_clip = nullptr;
int32_t g_sourceFrames = 0;
int32_t g_cancelAtFrame = -1;
EncodeResult* g_result = nullptr;

int32_t getVideoFrame(int32_t, int32_t frame, uint8_t** pixels, int32_t* stride,
                      morvane::VideoFrameStatus* status) {
    status->repeatCount = 0;
    // Comes before the end-of-stream test, so a cancel can also be set for a frame past the last.
    if (frame == g_cancelAtFrame) morvane::encodingRun().cancelRequested = true;
    if (frame >= g_sourceFrames) {
        status->resultCode = 4;
        return 2;  // end of stream
    }
    const size_t size = static_cast<size_t>(g_clip->width) * g_clip->height * 4;
    *pixels = const_cast<uint8_t*>(g_clip->bottomUp.data()) + size * frame;
    *stride = g_clip->width * 4;
    status->resultCode = 0;
    return 0;
}

int32_t readNoAudio(int32_t, int32_t, int32_t*, int32_t*, const int16_t**) { return 4; }
int32_t alwaysZero() { return 0; }
const morvane::SourceCallTable kTable{getVideoFrame, readNoAudio, alwaysZero};

void collectMessage(const char* text) {
    if (g_result) g_result->messages.emplace_back(text);
}

// Copies one reconstructed frame without its padding: luma rows lie e.width apart, of which only
// the first horizontal_size samples are kept, and chroma is half that size each way. Stored by
// display index, so the pictures need not arrive in display order.
void tap(int32_t displayIndex, const morvane::YuvFrame& r) {
    const morvane::VideoEncoder& e = morvane::videoEncoder();
    Picture p;
    p.width = e.horizontal_size;
    p.height = e.vertical_size;
    for (int32_t y = 0; y < p.height; ++y) {
        p.y.insert(p.y.end(), r.plane[0] + y * e.width, r.plane[0] + y * e.width + p.width);
    }
    for (int32_t y = 0; y < p.height / 2; ++y) {
        p.cb.insert(p.cb.end(), r.plane[1] + y * e.chrom_width,
                    r.plane[1] + y * e.chrom_width + p.width / 2);
        p.cr.insert(p.cr.end(), r.plane[2] + y * e.chrom_width,
                    r.plane[2] + y * e.chrom_width + p.width / 2);
    }
    g_result->reconstruction[displayIndex] = std::move(p);
}

}  // namespace

Clip makeClip(const std::string& dir, const std::string& graph, int32_t frames) {
    Clip clip;
    const std::string raw = dir + "/clip.bgr0";
    const CommandResult r =
        runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                    std::to_string(frames), "-pix_fmt", "bgr0", "-f", "rawvideo", raw});
    // The graph's first source states the size as s=WxH.
    const size_t at = graph.find("s=");
    if (r.exitCode != 0 || at == std::string::npos ||
        std::sscanf(graph.c_str() + at, "s=%dx%d", &clip.width, &clip.height) != 2) {
        return Clip{};
    }
    const std::string data = readFile(raw);
    const size_t frameBytes = static_cast<size_t>(clip.width) * clip.height * 4;
    // Counted from the bytes written, so a graph that ends early gives fewer frames than asked
    // for.
    clip.frames = static_cast<int32_t>(data.size() / frameBytes);
    clip.bottomUp.resize(frameBytes * clip.frames);
    clip.luma.resize(static_cast<size_t>(clip.width) * clip.height * clip.frames);
    for (int32_t f = 0; f < clip.frames; ++f) {
        for (int32_t y = 0; y < clip.height; ++y) {
            const char* row =
                data.data() + f * frameBytes + static_cast<size_t>(y) * clip.width * 4;
            // Turns the picture upside down: in a clip 240 high, row 0 goes to row 239. luma below
            // keeps the top row first.
            std::memcpy(clip.bottomUp.data() + f * frameBytes +
                            static_cast<size_t>(clip.height - 1 - y) * clip.width * 4,
                        row, clip.width * 4);
            for (int32_t x = 0; x < clip.width; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(row) + 4 * x;
                // Bytes are in the order blue, green, red, so p[2] is red. Black gives s = 0 and
                // 540672 >> 15 = 16; white gives s = 8356095 and a luma of 234. The largest
                // product, 219 * s, is 1829984805 and still fits int32_t.
                const int32_t s = 9798 * p[2] + 19235 * p[1] + 3736 * p[0];
                clip.luma[(static_cast<size_t>(f) * clip.height + y) * clip.width + x] =
                    static_cast<uint8_t>((((219 * s) >> 8) + 540672) >> 15);
            }
        }
    }
    return clip;
}

EncodeResult encodeClip(const Clip& clip, morvane::SettingsRecord record, const std::string& path,
                        EncodeOptions options) {
    EncodeResult result;
    morvane::EncodingRun& run = morvane::encodingRun();
    run.params = record;
    run.callbacks = &kTable;
    // Static because run.record still points at it after this function returns; cleared for each
    // encode.
    static morvane::RunRecord runRecord;
    runRecord = morvane::RunRecord{};
    runRecord.jobInfo.videoPresent = 1;
    runRecord.jobInfo.frameWidth = clip.width;
    runRecord.jobInfo.frameHeight = clip.height;
    runRecord.lastFrame = clip.frames - 1;
    run.record = &runRecord;
    run.startFrame = 0;
    run.frameCount = clip.frames;
    run.horizontalSize = clip.width & ~1;
    run.verticalSize = clip.height & ~1;
    run.cancelRequested = false;
    run.writeError = false;
    run.running = true;
    std::snprintf(run.videoStreamFileName, sizeof run.videoStreamFileName, "%s", path.c_str());
    clipSource(clip);
    // After clipSource, which sets g_sourceFrames to the clip's full count and would undo the
    // override.
    g_sourceFrames = options.sourceFrames < 0 ? clip.frames : options.sourceFrames;
    g_cancelAtFrame = options.cancelAtFrame;
    // Set before the sink and the tap are installed and cleared after they are removed, as tap
    // writes through g_result without testing it.
    g_result = &result;
    morvane::initKernelVariant();  // as the engine does at start-up; MORVANE_KERNEL_VARIANT forces
                                   // one
    morvane::setMessageSink(collectMessage);
    morvane::setReconstructionTap(tap);
    result.ok = morvane::encodeVideo();
    morvane::setReconstructionTap(nullptr);
    morvane::setMessageSink(nullptr);
    run.running = false;
    g_result = nullptr;
    g_cancelAtFrame = -1;
    return result;
}

// Keeps only the address of the clip, which must outlive every use of the table.
const morvane::SourceCallTable* clipSource(const Clip& clip) {
    g_clip = &clip;
    g_sourceFrames = clip.frames;
    return &kTable;
}

std::vector<Picture> decodeStream(const std::string& path, int32_t width, int32_t height,
                                  std::string* log) {
    TempDir dir;
    const std::string out = dir.file("decoded.yuv");
    const CommandResult r =
        runCommand({"ffmpeg", "-v", "error", "-y", "-i", path, "-fps_mode", "passthrough", "-f",
                    "rawvideo", "-pix_fmt", "yuv420p", out});
    if (log) *log = r.output;
    std::vector<Picture> pictures;
    if (r.exitCode != 0) return pictures;
    const std::string data = readFile(out);
    const size_t lumaSize = static_cast<size_t>(width) * height, chromaSize = lumaSize / 4;
    // A 320x240 picture takes 76800 + 2 * 19200 = 115200 bytes; an incomplete one at the end is
    // dropped.
    for (size_t at = 0; at + lumaSize + 2 * chromaSize <= data.size();
         at += lumaSize + 2 * chromaSize) {
        Picture p;
        p.width = width;
        p.height = height;
        const auto* d = reinterpret_cast<const uint8_t*>(data.data()) + at;
        p.y.assign(d, d + lumaSize);
        p.cb.assign(d + lumaSize, d + lumaSize + chromaSize);
        p.cr.assign(d + lumaSize + chromaSize, d + lumaSize + 2 * chromaSize);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    // Equal pictures would divide by zero, so 99 stands for a perfect match. A difference of 1 in
    // each sample gives about 48.1 dB.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

// The share of samples, 0 to 1, that differ by at most 1; 0 for empty input or unequal sizes.
double withinOne(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    size_t close = 0;
    for (size_t i = 0; i < a.size(); ++i) close += std::abs(a[i] - b[i]) <= 1;
    return static_cast<double>(close) / a.size();
}

}  // namespace kavelo::test
