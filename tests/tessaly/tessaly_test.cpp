// libtessaly.so as a host sees it: loaded with dlopen alone, NEW_TESSALY as
// its only export, CheckFile deciding by contents, and conversions whose AVI
// ffprobe and ffmpeg check, with exactly one end notice per start.
#include "tessaly/tessaly.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "media_check.h"
#include "morvane.h"
#include "progress_recorder.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;
using std::chrono::milliseconds;

// The notices of the conversion under test (one at a time).
struct Notices {
    // Guards the fields below: notices can arrive on a conversion thread while the test's thread
    // waits or reads.
    std::mutex lock;
    std::condition_variable ended;
    std::vector<MovNotice> received;
    bool marked = false;
    // Counts notices that came after mark(); a test that has stopped a conversion expects 0.
    int afterMark = 0;

    // Has to run before each StartConvert, or an end notice left from the last conversion would
    // satisfy waitForEnd at once.
    void reset() {
        std::lock_guard<std::mutex> hold(lock);
        received.clear();
        marked = false;
        afterMark = 0;
    }
    std::vector<MovNotice> all() {
        std::lock_guard<std::mutex> hold(lock);
        return received;
    }
    // Any code other than MOV_NOTICE_PROGRESS counts as an end. The lock is taken inside all(), so
    // it must not be held here: std::mutex is not recursive.
    std::vector<int32_t> ends() {
        std::vector<int32_t> values;
        for (const MovNotice& n : all())
            if (n.code != MOV_NOTICE_PROGRESS) values.push_back(n.value);
        return values;
    }
    // The predicate searches the stored notices, so an end that came before this call is found
    // too. Returns false when the limit passes without one.
    bool waitForEnd(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock<std::mutex> hold(lock);
        return ended.wait_for(hold, limit, [this] {
            return std::any_of(received.begin(), received.end(),
                               [](const MovNotice& n) { return n.code != MOV_NOTICE_PROGRESS; });
        });
    }
    void mark() {
        std::lock_guard<std::mutex> hold(lock);
        marked = true;
    }
} g_notices;

// Copies the notice under the lock, so nothing depends on the pointer after the callback returns.
// Progress notices wake waitForEnd as well; its predicate sends it back to sleep.
void onNotice(uint32_t, const MovNotice* notice) {
    std::lock_guard<std::mutex> hold(g_notices.lock);
    g_notices.received.push_back(*notice);
    if (g_notices.marked) g_notices.afterMark++;
    g_notices.ended.notify_all();
}

// Each test gets its own converter, made by the exported factory and wired to onNotice, and its
// own folder. The notices go to the one global g_notices, so tests of this fixture cannot overlap
// within a process.
class TessalyLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a conversion;
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        library_ = dlopen((binDir() + "/libtessaly.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto factory = reinterpret_cast<Tessaly* (*)()>(dlsym(library_, "NEW_TESSALY"));
        ASSERT_NE(factory, nullptr);
        converter_ = factory();
        ASSERT_NE(converter_, nullptr);
        ASSERT_TRUE(converter_->Initialize());
        converter_->SetNotify(0, onNotice);
        g_notices.reset();
    }
    void TearDown() override {
        // Null when SetUp failed early, since gtest still runs TearDown then, or when the test
        // released the converter itself.
        if (converter_) converter_->Release();
    }
    // Converts and waits for the end notice; returns its value.
    int32_t convert(const std::string& in, const std::string& out) {
        g_notices.reset();
        converter_->SetFiles(in.c_str(), out.c_str());
        converter_->StartConvert();
        EXPECT_TRUE(g_notices.waitForEnd());
        converter_->StopConvert();  // after the end: does nothing more
        const auto ends = g_notices.ends();
        EXPECT_EQ(ends.size(), 1u);
        // Keeps front() off an empty vector after a timeout; the EXPECTs above have by then
        // recorded the failure, as ASSERT cannot be used in a function that returns a value.
        return ends.empty() ? -100 : ends.front();
    }

    void* library_ = nullptr;
    Tessaly* converter_ = nullptr;
    TempDir dir_;
};

const std::vector<std::string> kH264Aac = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"};

TEST(TessalyExports, OnlyNewTessalyAndNoEngine) {
    const std::string library = binDir() + "/libtessaly.so";
    auto symbols = runCommand({"nm", "-D", "--defined-only", library});
    ASSERT_EQ(symbols.exitCode, 0);
    // nm prints one line per symbol, and T marks a global one in the code section. Finding
    // NEW_TESSALY and then counting a single newline shows that it is the sole export.
    EXPECT_NE(symbols.output.find(" T NEW_TESSALY\n"), std::string::npos) << symbols.output;
    EXPECT_EQ(std::count(symbols.output.begin(), symbols.output.end(), '\n'), 1) << symbols.output;
    auto needed = runCommand({"readelf", "-d", library});
    EXPECT_EQ(needed.output.find("morvane"), std::string::npos) << needed.output;
    // Loaded from a folder without libmorvane.so.
    TempDir alone;
    ASSERT_EQ(runCommand({"cp", library, alone.file("libtessaly.so")}).exitCode, 0);
    void* handle = dlopen(alone.file("libtessaly.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "NEW_TESSALY"), nullptr);
    // The mangled name of an internal method: not exported, so dlsym must return null.
    EXPECT_EQ(dlsym(handle, "_ZN7tessaly13TessalyObject12StartConvertEv"), nullptr);
}

TEST_F(TessalyLibrary, CheckFileDecidesByContents) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // empty: written by the test
        bool quickTime;
    };
    const Case cases[] = {
        {"clip.mov", kH264Aac, true},
        {"clip.mp4", kH264Aac, true},
        {"clip.m4v", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "ipod"}, true},
        {"clip.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, false},
        {"matroska.mov",
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "matroska"},
         false},
        {"sound.mp3", {}, false},
        {"text.mov", {}, false},
        {"sound.m4a", {}, false},  // QuickTime, but no video
    };
    ASSERT_TRUE(makeClip(dir_.file("sound.mp3"), {"-c:a", "libmp3lame"}, 1.0, ""));
    ASSERT_TRUE(makeClip(dir_.file("sound.m4a"), {"-c:a", "aac"}, 1.0, ""));
    // A QuickTime file starts with a four-byte size and has its type, such as ftyp, at offset 4.
    // Here the word stands at offset 0, so neither it nor the .mov name may convince CheckFile.
    writeFile(dir_.file("text.mov"), "ftyp? no, just text that is long enough to be read\n");
    for (const Case& c : cases) {
        if (!c.args.empty()) {
            ASSERT_TRUE(makeClip(dir_.file(c.name), c.args, 1.0)) << c.name;
        }
        EXPECT_EQ(converter_->CheckFile(dir_.file(c.name).c_str()), c.quickTime) << c.name;
    }
    EXPECT_FALSE(converter_->CheckFile(dir_.file("missing.mov").c_str()));
    EXPECT_FALSE(converter_->CheckFile(nullptr));
}

TEST_F(TessalyLibrary, ConvertsMovAndMp4ToMjpegAndPcmWithTheSourcesTimingAndPicture) {
    for (const char* name : {"clip.mov", "clip.mp4"}) {
        const std::string in = dir_.file(name);
        const std::string out = in + ".avi";
        ASSERT_TRUE(makeClip(in, kH264Aac, 2.0));
        ASSERT_EQ(convert(in, out), MOV_END_SUCCESS) << name;
        const auto notices = g_notices.all();
        int32_t last = 0;
        for (const MovNotice& n : notices) {
            if (n.code != MOV_NOTICE_PROGRESS) continue;
            // Progress may repeat a value but not fall, and has to reach 10000 by the end.
            EXPECT_GE(n.value, last);
            EXPECT_LE(n.value, 10000);
            last = n.value;
        }
        EXPECT_EQ(last, 10000);
        EXPECT_EQ(notices.back().code, MOV_NOTICE_END);
        const auto streams = probeStreams(out);
        ASSERT_EQ(streams.size(), 2u) << name;
        EXPECT_EQ(streams[0].codec, "mjpeg");
        EXPECT_EQ(streams[0].tag, "MJPG");
        EXPECT_EQ(streams[1].codec, "pcm_s16le");
        const auto source = probeStreams(in);
        const double rate = videoRate(in);
        // Seconds of video from the packet count and the source's rate: 50 packets at 25 per
        // second give 2.0.
        const double video = double(streams[0].packets) / rate;
        EXPECT_NEAR(double(streams[0].packets), double(source[0].packets), 1.0);
        EXPECT_NEAR(video, double(source[0].packets) / rate, 0.1);
        EXPECT_NEAR(streams[1].length(), source[1].length(), 0.1);
        EXPECT_NEAR(video, streams[1].length(), 0.1);
        EXPECT_GE(minPsnrY(out, in), 38.0) << name;
    }
}

// A phone's QuickTime file: an edit list (B-frames) and a display matrix. The
// AVI keeps the first picture, so the white frame stays where it was and in
// step with the burst, and the picture is turned upright.
TEST_F(TessalyLibrary, KeepsAnEditListedMovInStepAndUpright) {
    const std::string plain = dir_.file("plain.mov"), in = dir_.file("phone.mov");
    const std::string out = dir_.file("phone.avi");
    const FlashClip clip = editListMov();
    ASSERT_TRUE(makeFlashClip(plain, clip));
    // Copies the streams without encoding them again and adds only the rotation, so the pictures
    // themselves stay stored unturned.
    ASSERT_EQ(runCommand({"ffmpeg", "-v", "error", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                          "rotate=90", in})
                  .exitCode,
              0);
    ASSERT_EQ(convert(in, out), MOV_END_SUCCESS);
    std::vector<uint8_t> grey;
    int width = 0, height = 0;
    ASSERT_TRUE(firstPictureGrey(out, grey, width, height));
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
    const double rate = videoRate(out);
    EXPECT_EQ(flashFrame(out), clip.flashFrame);
    // Flash and burst have to coincide within one frame: with frame 25 at 25 per second, 1.0 s
    // give or take 0.04.
    EXPECT_NEAR(burstTime(out), clip.flashFrame / rate, 1.0 / rate);
}

// The GUI loads libtessaly.so beside the engine: each has its own copy of the
// pipeline code, and both must keep working in one process, in either order.
TEST_F(TessalyLibrary, WorksBesideTheEnginesDivxInOneProcess) {
    const std::string in = dir_.file("clip.mov");
    ASSERT_TRUE(makeClip(in, kH264Aac, 1.0, "160x120"));
    ASSERT_EQ(convert(in, dir_.file("first.avi")), MOV_END_SUCCESS);
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    ASSERT_TRUE(engine->ConvertToDivx(in.c_str(), dir_.file("divx.avi").c_str(), 0,
                                      ProgressRecorder::callback, recorder.userValue()));
    ASSERT_TRUE(recorder.waitForEnd());
    engine->Release();
    EXPECT_EQ(recorder.percents().back(), 100);
    // Converts again after the engine has run and been released, so the library is used both
    // before and after it.
    EXPECT_EQ(convert(in, dir_.file("second.avi")), MOV_END_SUCCESS);
}

TEST_F(TessalyLibrary, ItsAviBecomesADvdThatDvdauthorAccepts) {
    const std::string in = dir_.file("clip.mov");
    const std::string avi = dir_.file("clip.avi");
    const std::string mpg = dir_.file("clip.mpg");
    ASSERT_TRUE(makeClip(in, kH264Aac, 2.0));
    ASSERT_EQ(convert(in, avi), MOV_END_SUCCESS);
    MorvaneEngine* engine = NEW_MORVANE();
    ProgressRecorder recorder;
    engine->SelectMpegPreset(4, 1);
    ASSERT_TRUE(engine->ConvertToMpeg(avi.c_str(), mpg.c_str(), 0, ProgressRecorder::callback,
                                      recorder.userValue()));
    ASSERT_TRUE(recorder.waitForEnd(std::chrono::seconds(300)));
    engine->Release();
    ASSERT_EQ(recorder.percents().back(), 100);
    auto r = runCommand({"dvdauthor", "-o", dir_.file("dvd"), "-t", mpg});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NEAR(double(decodedFrames(mpg)), double(decodedFrames(in)), 1.0);
}

TEST_F(TessalyLibrary, EndNoticesTellWhatWentWrong) {
    const std::string whole = dir_.file("whole.mp4");
    // faststart moves the index to the front. Half the file therefore still opens and fails only
    // when the media data runs out, which separates MOV_END_FAILED from MOV_END_OPEN_FAILED.
    ASSERT_TRUE(makeClip(
        whole, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"},
        4.0));
    const std::string data = readFile(whole);
    writeFile(dir_.file("cut.mp4"), data.substr(0, data.size() / 2));
    writeFile(dir_.file("text.mov"), "not a film\n");
    struct Case {
        const char* input;
        int32_t outcome;
    };
    const Case cases[] = {{"cut.mp4", MOV_END_FAILED},
                          {"missing.mov", MOV_END_OPEN_FAILED},
                          {"text.mov", MOV_END_OPEN_FAILED}};
    for (const Case& c : cases) {
        EXPECT_EQ(convert(dir_.file(c.input), dir_.file("out.avi")), c.outcome) << c.input;
        EXPECT_FALSE(fileExists(dir_.file("out.avi"))) << c.input;
    }
    // ls -A shows hidden names too, so a leftover temporary file under any name would break the
    // exact list.
    auto files = runCommand({"ls", "-A", dir_.path()});
    EXPECT_EQ(files.output, "cut.mp4\ntext.mov\nwhole.mp4\n");
}

TEST_F(TessalyLibrary, NothingComesAfterStopConvertAndNoPartialAviIsLeft) {
    const std::string in = dir_.file("in.mov");
    const std::string out = dir_.file("out.avi");
    ASSERT_TRUE(makeClip(in, kH264Aac, 1.0, "160x120"));
    converter_->StopConvert();  // idle: nothing happens
    std::mt19937 random(11);
    for (int run = 0; run < 100; ++run) {
        g_notices.reset();
        converter_->SetFiles(in.c_str(), out.c_str());
        converter_->StartConvert();
        converter_->StartConvert();  // while one runs: does nothing
        // 0 to 149 ms, so that stops fall at different points of a conversion, or after its end.
        std::this_thread::sleep_for(milliseconds(random() % 150));
        converter_->StopConvert();
        // Marked as soon as StopConvert returns; the 5 ms that follow give a late notice time to
        // show up in afterMark.
        g_notices.mark();
        std::this_thread::sleep_for(milliseconds(5));
        const auto ends = g_notices.ends();
        ASSERT_EQ(ends.size(), 1u) << "run " << run;
        // Either outcome is right, since the conversion may finish before the stop reaches it; the
        // AVI must exist in just the successful case.
        EXPECT_TRUE(ends[0] == MOV_END_STOPPED || ends[0] == MOV_END_SUCCESS) << ends[0];
        EXPECT_EQ(g_notices.afterMark, 0) << "run " << run;
        EXPECT_EQ(fileExists(out), ends[0] == MOV_END_SUCCESS) << "run " << run;
        const std::string expected = ends[0] == MOV_END_SUCCESS ? "in.mov\nout.avi\n" : "in.mov\n";
        EXPECT_EQ(runCommand({"ls", "-A", dir_.path()}).output, expected) << "run " << run;
        // Without this the file of a finished run would spoil the next run's check.
        unlink(out.c_str());
    }
}

TEST_F(TessalyLibrary, ReleaseStopsARunningConversion) {
    const std::string in = dir_.file("in.mp4");
    ASSERT_TRUE(makeLongClip(in));
    converter_->SetFiles(in.c_str(), dir_.file("out.avi").c_str());
    converter_->StartConvert();
    std::this_thread::sleep_for(milliseconds(300));
    converter_->Release();
    // Release has ended the object, so TearDown must not call it again.
    converter_ = nullptr;
    // No wait here: the stop notice must have been delivered by the time Release returns.
    EXPECT_EQ(g_notices.ends(), std::vector<int32_t>{MOV_END_STOPPED});
    EXPECT_EQ(runCommand({"ls", "-A", dir_.path()}).output, "in.mp4\n");
}

}  // namespace
