// The transcoder's operations and callback protocol: which sources it takes,
// progress at most twice a second ending with exactly one 100 or -1, nothing
// after StopTranscode, no output left behind a stop or a failure, and a worker
// that sleeps while it waits.
#include "mediagraph/media_convert.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "media_check.h"
#include "progress_recorder.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;
using morvane::MediaConvertObject;
using std::chrono::milliseconds;

const std::vector<std::string> kMp4 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};

// Hidden files are left out unless their name holds ".part-", so that a temporary output left
// behind shows up in the comparison. The names are sorted because readdir gives them in no fixed
// order.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.' ||
            std::string(entry->d_name).find(".part-") != std::string::npos)
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// By default this asks for IV50 and format tag 1, which the compressor table maps to Motion JPEG
// and PCM. Source and target must have been set on the object beforehand.
bool start(MediaConvertObject& convert, ProgressRecorder& recorder, const char* fourCC = "IV50",
           int32_t tag = 1) {
    return convert.StartTranscode(0, ProgressRecorder::callback, recorder.userValue(), fourCC, tag,
                                  0, 0, 1, 0, 0);
}

TEST(MediaConvert, TakesOnlySourcesThatDecodeAndHaveVideo) {
    TempDir dir;
    ASSERT_TRUE(makeClip(dir.file("video.mp4"), {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 1.0,
                         "320x240", 25, false));
    ASSERT_TRUE(makeClip(dir.file("audio.m4a"), {"-c:a", "aac"}, 1.0, ""));
    writeFile(dir.file("text.mp4"), "this is not a video\n");
    MediaConvertObject convert;
    ProgressRecorder recorder;
    EXPECT_FALSE(convert.SetSourceFile(dir.file("text.mp4").c_str()));
    EXPECT_FALSE(convert.SetSourceFile(dir.file("missing.mp4").c_str()));
    EXPECT_FALSE(convert.SetSourceFile(nullptr));

    // A file with sound alone is accepted as a source; the refusal comes when the conversion is
    // started.
    EXPECT_TRUE(convert.SetSourceFile(dir.file("audio.m4a").c_str()));
    convert.SetTargetFile(dir.file("audio.avi").c_str());
    EXPECT_FALSE(start(convert, recorder));

    ASSERT_TRUE(convert.SetSourceFile(dir.file("video.mp4").c_str()));
    convert.SetTargetFile(dir.file("video.avi").c_str());
    EXPECT_FALSE(start(convert, recorder, "H264"));  // no such compressor
    // Tag 2 has no audio compressor, and the start is refused even though this source has no sound
    // to compress.
    EXPECT_FALSE(start(convert, recorder, "IV50", 2));
    convert.SetTargetFile(dir.file("video.mp4").c_str());  // would overwrite the source
    EXPECT_FALSE(start(convert, recorder));
    convert.SetTargetFile(nullptr);
    EXPECT_FALSE(start(convert, recorder));
    // A refused start is told by the return value alone, so the callback must not have been called
    // by any of the attempts above.
    EXPECT_TRUE(recorder.percents().empty());

    // The same object has to work after all those refusals, and the lower-case code checks that
    // the spelling does not matter.
    convert.SetTargetFile(dir.file("video.avi").c_str());
    ASSERT_TRUE(start(convert, recorder, "divx", 85));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.percents().back(), 100);
    const auto streams = probeStreams(dir.file("video.avi"));
    // The source has no sound, so the AVI must hold one stream although an MP3 track was asked
    // for.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "mpeg4");
}

// Of the 90 frames made in 3 seconds, the first 30 stay and 20 of the other 60 are dropped, which
// leaves 70, or 23.3 per second. The nearest standard rate is 24000/1001. In the clip's options,
// vfr keeps ffmpeg from filling the gaps with repeated frames.
TEST(MediaConvert, AVariableRateSourceGetsTheNearestStandardRateInSync) {
    TempDir dir;
    const std::string in = dir.file("vfr.mp4");
    // 30 fps with every third frame after the first second dropped: 23.3 fps on average.
    ASSERT_TRUE(makeClip(in,
                         {"-vf", "select='not(eq(mod(n\\,3)\\,0))+lt(n\\,30)'", "-fps_mode", "vfr",
                          "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
                         3.0, "320x240", 30));
    MediaConvertObject convert;
    ProgressRecorder recorder;
    ASSERT_TRUE(convert.SetSourceFile(in.c_str()));
    convert.SetTargetFile(dir.file("out.avi").c_str());
    ASSERT_TRUE(start(convert, recorder));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(recorder.percents().back(), 100);
    const std::string out = dir.file("out.avi");
    EXPECT_NEAR(videoRate(out), 24000.0 / 1001.0, 1e-3);
    const auto streams = probeStreams(out);
    ASSERT_EQ(streams.size(), 2u);
    // The picture's length follows from its frame count: about 72 frames at 23.976 per second are
    // 3 seconds. Frames copied one for one would give 70 / 23.976 = 2.92 on a rate that no longer
    // fits their times, so the sound is measured as well.
    const double video = double(streams[0].packets) / videoRate(out);
    EXPECT_NEAR(video, 3.0, 0.1);
    EXPECT_NEAR(streams[1].length(), 3.0, 0.1);
}

// ffmpeg is called directly because makeClip takes a single length for both streams. The source
// holds 50 frames, yet the output needs about 65 (2.6 s at 25 per second), so some 15 have to be
// added at the end. The final comparison stops with the shorter file and so leaves the added ones
// out.
TEST(MediaConvert, ThePictureLastsAsLongAsTheSound) {
    TempDir dir;
    const std::string in = dir.file("in.mp4");
    // Two seconds of picture, 2.6 s of sound.
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                          "sine=sample_rate=48000:duration=2.6", "-c:v", "libx264", "-pix_fmt",
                          "yuv420p", "-c:a", "aac", in})
                  .exitCode,
              0);
    MediaConvertObject convert;
    ProgressRecorder recorder;
    ASSERT_TRUE(convert.SetSourceFile(in.c_str()));
    convert.SetTargetFile(dir.file("out.avi").c_str());
    ASSERT_TRUE(start(convert, recorder));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(recorder.percents().back(), 100);
    const auto streams = probeStreams(dir.file("out.avi"));
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_NEAR(double(streams[0].packets) / 25.0, 2.6, 0.1);
    EXPECT_NEAR(streams[1].length(), 2.6, 0.1);
    // The first two seconds are the source's own frames.
    EXPECT_GE(minPsnrY(dir.file("out.avi"), in), 38.0);
}

TEST(MediaConvert, ReportsRisingProgressAtMostTwiceASecondThenOne100FromASleepingWorker) {
    TempDir dir;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(makeLongClip(in));
    MediaConvertObject convert;
    ProgressRecorder recorder;
    ASSERT_TRUE(convert.SetSourceFile(in.c_str()));
    convert.SetTargetFile(dir.file("out.avi").c_str());
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(start(convert, recorder, "DIVX", 85));
    ASSERT_TRUE(recorder.waitForEnd());
    // The wall time sets the worker's allowance of processor time, 5 percent plus 0.02 s: a run of
    // 10 seconds permits 0.52 s.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const auto percents = recorder.percents();
    const auto times = recorder.times();
    ASSERT_GE(percents.size(), 2u) << "the conversion was too quick to report progress";
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
    // The loop stops before the last entry. The closing 100 may follow the previous report at
    // once, so neither the 99 limit nor the spacing applies to it.
    for (size_t i = 0; i + 1 < percents.size(); ++i) {
        EXPECT_GE(percents[i], 0);
        EXPECT_LE(percents[i], 99);
        if (i > 0) {
            EXPECT_GE(percents[i], percents[i - 1]);
            // Reports are due half a second apart; the 50 ms below that allow for jitter in when
            // the callback gets to run.
            EXPECT_GE(times[i] - times[i - 1], milliseconds(450));
        }
    }
    // The worker blocks on the bus; the streaming threads do the work.
    EXPECT_LT(recorder.workerCpuSeconds(), 0.05 * wall + 0.02) << "wall " << wall << " s";
    // The exact list also proves that no temporary file is left beside the finished AVI.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.mp4", "out.avi"}));
}

TEST(MediaConvert, ACutOffSourceEndsWithOneMinusOneAndLeavesTheTargetAlone) {
    TempDir dir;
    const std::string whole = dir.file("whole.mp4");
    // With +faststart the index stands in front of the media data, so the file cut to 60 percent
    // still opens and announces its full 4 seconds. Without it the cut would remove the index and
    // SetSourceFile would have nothing to accept.
    ASSERT_TRUE(makeClip(
        whole, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"},
        4.0));
    const std::string data = readFile(whole);
    const std::string cut = dir.file("cut.mp4");
    writeFile(cut, data.substr(0, data.size() * 6 / 10));
    // The whole clip is removed so that the folder listing at the end holds just the cut source
    // and the target.
    unlink(whole.c_str());
    const std::string target = dir.file("out.avi");
    // An older file at the target must survive the failure, which shows that the output is written
    // elsewhere until it is complete.
    writeFile(target, "an older file");
    MediaConvertObject convert;
    ProgressRecorder recorder;
    ASSERT_TRUE(convert.SetSourceFile(cut.c_str()));
    convert.SetTargetFile(target.c_str());
    ASSERT_TRUE(start(convert, recorder, "Divx", 85));
    ASSERT_TRUE(recorder.waitForEnd());
    // The pause gives a wrong second end report time to arrive before the list is copied and
    // counted.
    std::this_thread::sleep_for(milliseconds(300));
    const auto percents = recorder.percents();
    EXPECT_EQ(percents.back(), -1);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), -1), 1);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of a whole AVI.
    EXPECT_TRUE(readFile(target) == "an older file") << "the target was overwritten";
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"cut.mp4", "out.avi"}));
}

TEST(MediaConvert, NothingComesAfterStopTranscodeAndNoOutputIsLeft) {
    TempDir dir;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(makeClip(in, kMp4, 1.0, "160x120"));
    const std::string target = dir.file("out.avi");
    MediaConvertObject convert;
    ASSERT_TRUE(convert.SetSourceFile(in.c_str()));
    convert.SetTargetFile(target.c_str());
    convert.StopTranscode();  // idle: nothing happens
    // The fixed seed gives the same series of delays on each test run. They range from 0 to 119
    // ms, so the stop falls at different stages of the conversion.
    std::mt19937 random(7);
    for (int run = 0; run < 100; ++run) {
        // A new recorder for each run keeps the reports apart, while the converter with its source
        // and target is reused. A start must therefore work again right after a stop.
        ProgressRecorder recorder;
        ASSERT_TRUE(start(convert, recorder, run % 2 ? "DIVX" : "IV50", run % 2 ? 85 : 1));
        std::this_thread::sleep_for(milliseconds(random() % 120));
        convert.StopTranscode();
        // The mark is set after StopTranscode has returned. A callback during the stop is allowed;
        // one after this point breaks the promise.
        recorder.markStopped();
        convert.StopTranscode();  // stopping twice does nothing more
        std::this_thread::sleep_for(milliseconds(5));
        EXPECT_EQ(recorder.callsAfterMark(), 0) << "run " << run;
        const auto files = filesIn(dir.path());
        // A short clip may be finished before the stop arrives, and then the AVI rightly exists.
        // The last report decides which of the two listings is correct.
        const bool finished = !recorder.percents().empty() && recorder.percents().back() == 100;
        const std::vector<std::string> expected =
            finished ? std::vector<std::string>{"in.mp4", "out.avi"}
                     : std::vector<std::string>{"in.mp4"};
        EXPECT_EQ(files, expected) << "run " << run;
        // Without this, the output of a finished run would still be there when the next run is
        // stopped and would look like a leftover.
        unlink(target.c_str());
    }
}

TEST(MediaConvert, AFalseAnswerStopsTheRunWithoutAnEndReport) {
    TempDir dir;
    const std::string in = dir.file("in.mp4");
    ASSERT_TRUE(makeLongClip(in));
    MediaConvertObject convert;
    ProgressRecorder recorder;
    // The refusal is set before the start, so it meets the very first report.
    recorder.refuseNext();
    ASSERT_TRUE(convert.SetSourceFile(in.c_str()));
    convert.SetTargetFile(dir.file("out.avi").c_str());
    ASSERT_TRUE(start(convert, recorder));
    // Waits up to 600 * 100 ms, one minute, for that first report. waitForEnd cannot serve here,
    // since a refused run sends no end report.
    for (int i = 0; i < 600 && recorder.percents().empty(); ++i)
        std::this_thread::sleep_for(milliseconds(100));
    // The run ends at the refused report: no 100, no -1, nothing more.
    EXPECT_FALSE(recorder.waitForEnd(std::chrono::seconds(1)));
    // The run is already over, so stopping it must be harmless. The refused report itself is
    // recorded, hence the count of one.
    convert.StopTranscode();
    EXPECT_EQ(recorder.percents().size(), 1u);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"in.mp4"});
}

}  // namespace
