// What "ALL to DivX" and "ALL to AVI" make of awkward sources, checked with
// ffmpeg: picture and sound in sync through variable rates, edit lists and late
// sound; the picture turned upright; DivX at its bit rate; and a doctored
// source that ends the job instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/progress.h"
#include "media_check.h"
#include "mediagraph/media_convert.h"
#include "morvane.h"
#include "pipeline/compressor_table.h"
#include "progress_recorder.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;
using morvane::MediaConvertObject;

struct Mode {
    const char* name;
    const char* fourCC;
    int32_t audioTag;
};
const Mode kModes[] = {{"divx", "Divx", 85}, {"avi", "IV50", 1}};

// Starts a transcode; the caller waits on the recorder.
bool start(MediaConvertObject& convert, const Mode& mode, const std::string& in,
           const std::string& out, ProgressRecorder& recorder) {
    if (!convert.SetSourceFile(in.c_str())) return false;
    convert.SetTargetFile(out.c_str());
    return convert.StartTranscode(0, ProgressRecorder::callback, recorder.userValue(), mode.fourCC,
                                  mode.audioTag, 0, 0, 1, 0, 0);
}

// Converts and answers the end report (100, -1, or 0 when none came).
int32_t transcode(const Mode& mode, const std::string& in, const std::string& out) {
    MediaConvertObject convert;
    ProgressRecorder recorder;
    if (!start(convert, mode, in, out, recorder) || !recorder.waitForEnd()) return 0;
    return recorder.percents().back();
}

const std::vector<std::string> kH264Aac = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};

struct SyncCase {
    const char* name;
    FlashClip clip;
};

std::vector<SyncCase> syncCases() {
    FlashClip variable;  // 30 frames/s for a second, then 20
    variable.rate = "30";
    variable.flashFrame = 40;
    variable.flashAt = 1.5;
    variable.videoFilter = "setpts='if(lt(N,30),N/30,1+(N-30)/20)/TB'";
    variable.codecArgs = {"-fps_mode", "passthrough"};
    variable.codecArgs.insert(variable.codecArgs.end(), kH264Aac.begin(), kH264Aac.end());
    FlashClip late;  // the sound begins half a second after the picture
    late.flashFrame = 40;
    late.flashAt = 1.6;
    late.soundDelay = 0.5;
    late.codecArgs = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "libopus"};
    FlashClip xvid;
    xvid.codecArgs = {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "3", "-c:a", "libmp3lame"};
    return {{"variable.mp4", variable},
            {"editlist.mov", editListMov()},
            {"late.mkv", late},
            {"xvid.avi", xvid}};
}

// The white frame keeps its place (no picture lost or added before it: the
// AVI shows it when ffmpeg shows the source's), and the burst sounds within
// one output frame of it.
TEST(TranscodeOutput, FlashAndBurstStayTogether) {
    TempDir dir;
    for (const SyncCase& c : syncCases()) {
        const std::string in = dir.file(c.name);
        ASSERT_TRUE(makeFlashClip(in, c.clip)) << c.name;
        double shown = -1;  // when ffmpeg shows the white frame of the source
        ASSERT_GE(flashFrame(in, &shown), 0) << c.name;
        for (const Mode& mode : kModes) {
            const std::string out = dir.file(std::string(c.name) + "." + mode.name + ".avi");
            ASSERT_EQ(transcode(mode, in, out), 100) << c.name << " " << mode.name;
            const double rate = videoRate(out);
            const long flash = flashFrame(out);
            EXPECT_EQ(flash, std::lround(shown * rate)) << c.name << " " << mode.name;
            EXPECT_NEAR(burstTime(out), double(flash) / rate, 1.0 / rate)
                << c.name << " " << mode.name;
        }
    }
}

// A phone clip stored on its side with a display matrix: a white marker in the
// displayed top-left corner must be in the top-left of the AVI's picture.
TEST(TranscodeOutput, TheDisplayMatrixTurnsThePictureUpright) {
    TempDir dir;
    const std::string stored = dir.file("stored.mp4"), in = dir.file("phone.mp4");
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "color=c=gray:s=240x320:r=25:d=1,drawbox=x=0:y=0:w=48:h=48:c=white:t="
                          "fill,transpose=clock",
                          "-c:v", "libx264", "-pix_fmt", "yuv420p", stored})
                  .exitCode,
              0);
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-i", stored, "-c", "copy",
                          "-metadata:s:v:0", "rotate=90", in})
                  .exitCode,
              0);
    auto markerTopLeft = [](const std::string& file) {
        std::vector<uint8_t> grey;
        int width = 0, height = 0;
        if (!firstPictureGrey(file, grey, width, height)) return std::string("no picture");
        if (width != 240 || height != 320)
            return std::to_string(width) + "x" + std::to_string(height);
        auto at = [&](int x, int y) { return int(grey[size_t(y) * size_t(width) + size_t(x)]); };
        if (at(10, 10) < 200) return std::string("no marker top left");
        if (at(width - 10, 10) > 160 || at(10, height - 10) > 160 ||
            at(width - 10, height - 10) > 160)
            return std::string("a marker elsewhere");
        return std::string("upright");
    };
    ASSERT_EQ(markerTopLeft(in), "upright");  // the fixture as ffmpeg shows it
    for (const Mode& mode : kModes) {
        const std::string out = dir.file(std::string(mode.name) + ".avi");
        ASSERT_EQ(transcode(mode, in, out), 100) << mode.name;
        EXPECT_EQ(markerTopLeft(out), "upright") << mode.name;
    }
}

// 0.2 bit per pixel of 1920x1080 at 30 frames/s is about 12.4 Mbit/s, held
// over a short clip of grain too (where the rate control settles late).
TEST(TranscodeOutput, DivxHoldsItsBitRateAtGoodQuality) {
    struct Case {
        const char* name;
        const char* grain;  // ffmpeg filter added to the picture, or empty
        double minPsnr;     // 0: not checked (grain does not fit in the rate)
    };
    const Case cases[] = {{"clean.mp4", "", 32.0}, {"grain.mp4", ",noise=alls=12:allf=t", 0}};
    TempDir dir;
    for (const Case& c : cases) {
        const std::string in = dir.file(c.name), out = in + ".avi";
        ASSERT_EQ(runCommand({"ffmpeg",
                              "-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              std::string("testsrc2=size=1920x1080:rate=30:duration=3") + c.grain,
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=duration=2",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-crf",
                              "18",
                              "-pix_fmt",
                              "yuv420p",
                              "-c:a",
                              "aac",
                              in})
                      .exitCode,
                  0);
        ASSERT_EQ(transcode(kModes[0], in, out), 100) << c.name;
        const double target = kavelo::pipeline::kDivxBitsPerPixel * 1920 * 1080 * 30;
        EXPECT_NEAR(videoBitRate(out), target, 0.15 * target) << c.name;
        if (c.minPsnr > 0) {
            EXPECT_GE(minPsnrY(out, in), c.minPsnr) << c.name;
        }
    }
}

// The constant-quality form: a fine quantiser gives a much larger file, and a
// much better picture, than a coarse one.
TEST(TranscodeOutput, DivxQualityCodesAtAConstantQuantiser) {
    TempDir dir;
    const std::string in = dir.file("clip.mp4");
    ASSERT_TRUE(makeClip(in, kH264Aac, 1.0));
    std::vector<double> rates;
    for (int32_t quantizer : {2, 31}) {
        MORVANE_SET_DIVX_QUALITY(quantizer);
        const std::string out = dir.file("q" + std::to_string(quantizer) + ".avi");
        ASSERT_EQ(transcode(kModes[0], in, out), 100) << quantizer;
        rates.push_back(videoBitRate(out));
    }
    MORVANE_SET_DIVX_QUALITY(0);
    EXPECT_GT(rates[0], 4 * rates[1]);
    EXPECT_GE(minPsnrY(dir.file("q2.avi"), in), 38.0);
    EXPECT_LT(minPsnrY(dir.file("q31.avi"), in), 32.0);
}

std::mutex g_messagesLock;
std::string g_messages;

void collectMessage(const char* text) {
    std::lock_guard<std::mutex> hold(g_messagesLock);
    g_messages += text;
    g_messages += '\n';
}

// An XviD AVI whose video rate reads 0xFFFFFFFF deadlocked the demuxer: both
// modes, side by side, must end within 20 s, a failure with its reason.
TEST(TranscodeOutput, ADoctoredRateEndsTheJobInsteadOfHangingIt) {
    TempDir dir;
    const std::string in = dir.file("doctored.avi");
    ASSERT_TRUE(makeClip(in, {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}, 3.0));
    {
        std::fstream file(in, std::ios::in | std::ios::out | std::ios::binary);
        char fields[8] = {};
        file.seekg(128);
        file.read(fields, 8);  // the video's dwScale and dwRate: 1 and 25
        ASSERT_EQ(std::string(fields, 8), std::string("\1\0\0\0\x19\0\0\0", 8));
        file.seekp(132);
        file.write("\xff\xff\xff\xff", 4);
    }
    morvane::setMessageSink(collectMessage);
    const auto began = std::chrono::steady_clock::now();
    MediaConvertObject divx, avi;
    ProgressRecorder divxEnd, aviEnd;
    const bool divxStarted = start(divx, kModes[0], in, dir.file("divx.avi"), divxEnd);
    const bool aviStarted = start(avi, kModes[1], in, dir.file("avi.avi"), aviEnd);
    for (auto* recorder : {&divxEnd, &aviEnd}) {
        const bool started = recorder == &divxEnd ? divxStarted : aviStarted;
        if (!started) continue;  // refused at once is fine too
        ASSERT_TRUE(recorder->waitForEnd(std::chrono::seconds(20)));
        if (recorder->percents().back() == -1) {
            std::lock_guard<std::mutex> hold(g_messagesLock);
            EXPECT_NE(g_messages.find("The conversion failed: "), std::string::npos);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    morvane::setMessageSink(nullptr);
}

}  // namespace
