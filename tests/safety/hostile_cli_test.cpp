// kavelo-convert over the real engine under hostile but fair conditions: stop
// signals, a closed pipe, two jobs on one output, a FIFO, a doctored header,
// unreadable and truncated inputs, outputs that cannot be written, and the
// same bytes on every run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string program() { return binDir() + "/kavelo-convert"; }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Seconds of a stream of file (type "video" or "audio"), by ffprobe.
double streamSeconds(const std::string& file, const char* type) {
    CommandResult r = runCommand({"ffprobe", "-v", "error", "-select_streams",
                                  std::string(type) == "video" ? "v" : "a", "-show_entries",
                                  "stream=duration", "-of", "csv=p=0", file});
    return r.exitCode == 0 ? std::atof(r.output.c_str()) : -1;
}

// Overwrites 4 bytes at at with value, little-endian.
void patch32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

class HostileConditions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) return;
        makeClip("long.avi", "176x144", 20, 44100);
        std::vector<std::string> mp4 = clips::h264Aac();
        // Its index in front: it survives the cut.
        mp4.insert(mp4.end(), {"-movflags", "+faststart"});
        makeClip("long.mp4", "176x144", 20, 44100, mp4);
        makeClip("short.avi", "176x144", 2, 48000);
        // The transcoder reports twice a second: this one lasts a few seconds.
        makeClip("large.avi", "640x480", 30, 44100);
        std::string bytes = readFile(clip("short.avi"));
        // The video stream's dwRate, 24 bytes into its stream header.
        patch32(bytes, bytes.find("strh") + 8 + 24, 0xFFFFFFFF);
        writeFile(clip("doctored.avi"), bytes);
        bytes = readFile(clip("long.avi"));
        size_t at = 0;
        for (int frame = 0; frame < 100; ++frame) at = bytes.find("00dc", at + 1);
        const size_t size = uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8;
        bytes.replace(at + 8, size, std::string(size, '\0'));
        writeFile(clip("broken.avi"), bytes);
        // Cut at 40 %, its index with it.
        const std::string whole = readFile(clip("long.avi"));
        writeFile(clip("truncated.avi"), whole.substr(0, whole.size() * 2 / 5));
        const std::string mp4Bytes = readFile(clip("long.mp4"));
        writeFile(clip("truncated.mp4"), mp4Bytes.substr(0, mp4Bytes.size() * 2 / 5));
    }
    void SetUp() override {
        if (!haveProgram("ffmpeg") || !haveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg";
    }
    static TempDir& clips() {
        static TempDir dir;
        return dir;
    }
    static std::string clip(const std::string& name) { return clips().file(name); }
    static void makeClip(const std::string& name, const std::string& size, int seconds,
                         int soundRate,
                         std::vector<std::string> codec = {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}) {
        clips::Clip source;
        source.picture = "testsrc";
        source.size = size;
        source.seconds = std::to_string(seconds);
        source.sampleRate = soundRate;
        source.codec = std::move(codec);
        CommandResult made = makeClipFile(source, clip(name));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
};

// Each row: the exit status, the folder holding only what it held before, and
// the old output's bytes intact. A stop reaches the engine the same way in
// every stage (the progress callback's answer); the engine's own test stops it
// in each stage, so the rows here are the signals over the two kinds of job.
TEST_F(HostileConditions, StopSignalsLeaveTheFolderAsItWas) {
    struct Row {
        const char* preset;
        int signal;
        int count;
        const char* trigger;  // the stage's announcement on the progress lines
    };
    const Row rows[] = {
        {"vcd", SIGINT, 1, "video:"},      {"dvd", SIGTERM, 1, "video:"},
        {"vcd", SIGHUP, 1, "video:"},      {"dvd", SIGINT, 2, "video:"},
        {"divx", SIGINT, 1, "transcode:"}, {"divx", SIGTERM, 1, "transcode:"},
        {"divx", SIGINT, 2, "transcode:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.preset) + " signal " + std::to_string(row.signal) + " x" +
                     std::to_string(row.count));
        TempDir dir;
        const bool avi = std::string(row.preset) == "divx";
        const std::string output = dir.file(avi ? "out.avi" : "out.mpg");
        writeFile(output, "old output");
        for (const char* name : {"out.m1v", "out.m2v", "out.mp2"}) writeFile(dir.file(name), name);
        const std::vector<std::string> before = listFolder(dir.path());
        ProgramRun r = runProgram(
            program(), {"-y", "--preset", row.preset, clip(avi ? "large.avi" : "long.avi"), output},
            {}, row.count, row.signal, row.trigger);
        EXPECT_EQ(r.exitCode, 130) << r.output;
        EXPECT_EQ(listFolder(dir.path()), before) << r.output;
        EXPECT_TRUE(readFile(output) == "old output");
        for (const char* name : {"out.m1v", "out.m2v", "out.mp2"})
            EXPECT_EQ(readFile(dir.file(name)), name);
    }
}

// A reader of the progress that goes away ends the display, not the job.
TEST_F(HostileConditions, AClosedPipeOnStandardErrorLetsTheJobFinish) {
    for (const char* preset : {"vcd", "divx"}) {
        TempDir dir;
        const std::string output =
            dir.file(std::string("out.") + (preset[0] == 'v' ? "mpg" : "avi"));
        CommandResult r = runCommand({"bash", "-c",
                                      "'" + program() + "' --preset " + preset + " '" +
                                          clip("short.avi") + "' '" + output +
                                          "' 2>&1 | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}"});
        EXPECT_EQ(r.exitCode, 0) << preset << r.output;
        EXPECT_NEAR(streamSeconds(output, "video"), 2.0, 0.1) << preset;
        EXPECT_EQ(listFolder(dir.path()).size(), 1u) << preset;
    }
}

// Two jobs on one output, staggered at random: neither reports success
// without a whole file, and nothing of either is left beside it.
TEST_F(HostileConditions, TwoJobsOnOneOutputNeverLoseIt) {
    std::mt19937 random(12345);
    for (int round = 0; round < 10; ++round) {
        TempDir dir;
        const std::string output = dir.file("o.mpg");
        const bool overwrite = round % 2 == 1;
        std::vector<std::string> args{"--quiet", "--preset", "mpeg1", clip("short.avi"), output};
        if (overwrite) args.insert(args.begin(), "-y");
        ProgramRun first, second;
        const auto stagger = std::chrono::milliseconds(random() % 400);
        std::thread a([&] { first = runProgram(program(), args); });
        std::this_thread::sleep_for(stagger);
        std::thread b([&] { second = runProgram(program(), args); });
        a.join();
        b.join();
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + first.output + second.output);
        EXPECT_TRUE(first.exitCode == 0 || second.exitCode == 0);
        if (overwrite) {
            EXPECT_EQ(first.exitCode, 0);
            EXPECT_EQ(second.exitCode, 0);
        } else {
            EXPECT_NE(first.exitCode, second.exitCode);  // exactly one wins
        }
        EXPECT_NEAR(streamSeconds(output, "video"), 2.0, 0.1);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"o.mpg"});
    }
}

// Inputs that would block, or whose header would make a job wait for ever.
TEST_F(HostileConditions, FifosAndDoctoredHeadersReturnPromptly) {
    TempDir dir;
    const std::string fifo = dir.file("f.avi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        int seconds;
    };
    const Case cases[] = {
        {{"--info", fifo}, 2},
        {{"--preset", "vcd", fifo, dir.file("o.mpg")}, 2},
        {{"--preset", "divx", fifo, dir.file("o.avi")}, 2},
        {{"--preset", "mpeg1", clip("doctored.avi"), dir.file("o.mpg")}, 20},
        {{"--preset", "dvd", clip("doctored.avi"), dir.file("o.mpg")}, 20},
        {{"--preset", "divx", clip("doctored.avi"), dir.file("o.avi")}, 20},
        {{"--preset", "avi", clip("doctored.avi"), dir.file("o.avi")}, 20},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        ProgramRun r = runProgram(program(), c.args);
        SCOPED_TRACE(c.args[c.args.size() - 2] + "\n" + r.output);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.seconds));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(contains(r.output, "not a regular file") || contains(r.output, "dwRate"));
    }
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"f.avi"});
}

// A frame that cannot be read in the middle fails the job; a file cut short
// (an AVI, or an MP4 whose index survives) converts what is there, says so,
// and its sound ends with its picture.
TEST_F(HostileConditions, ReadFailuresFailAndTruncatedFilesWarn) {
    TempDir dir;
    ProgramRun broken =
        runProgram(program(), {"--preset", "vcd", clip("broken.avi"), dir.file("b.mpg")});
    EXPECT_EQ(broken.exitCode, 1) << broken.output;
    EXPECT_FALSE(fileExists(dir.file("b.mpg")));
    for (const char* input : {"truncated.avi", "truncated.mp4"}) {
        SCOPED_TRACE(input);
        const std::string out = dir.file(std::string(input) + ".mpg");
        ProgramRun cut = runProgram(program(), {"--preset", "vcd", clip(input), out});
        EXPECT_EQ(cut.exitCode, 0) << cut.output;
        EXPECT_TRUE(contains(cut.output, "Warning: the file ends at ")) << cut.output;
        EXPECT_TRUE(contains(cut.output, "s of its 20.0 s")) << cut.output;
        const double video = streamSeconds(out, "video");
        const double sound = streamSeconds(out, "audio");
        EXPECT_GT(video, 4.0);
        EXPECT_LT(video, 10.0);
        EXPECT_LE(sound, video + 0.04);
        ::unlink(out.c_str());
    }
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

// Outputs that cannot be written: an exit status and a message naming the
// output, before any work where that can be known.
TEST_F(HostileConditions, UnwritableOutputsAreNamed) {
    if (!haveProgram("unshare")) GTEST_SKIP() << "needs unshare";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    ::mkdir(dir.file("closed").c_str(), 0755);
    ::mkdir(dir.file("full").c_str(), 0755);
    ::mkdir(dir.file("folder.mpg").c_str(), 0755);
    writeFile(dir.file("locked.mpg"), "locked");
    ::chmod(dir.file("locked.mpg").c_str(), 0444);
    // A private mount namespace: the folder made read-only, a tmpfs too small.
    const std::string mounts = "mount --bind '" + dir.file("closed") + "' '" + dir.file("closed") +
                               "' && mount -o remount,bind,ro '" + dir.file("closed") +
                               "' && mount -t tmpfs -o size=64k tmpfs '" + dir.file("full") + "'";
    struct Case {
        std::string output;
        const char* preset;
        int exitCode;
        bool atOnce;  // refused before any work
        const char* reason;
    };
    const Case cases[] = {
        {dir.file("closed/o.mpg"), "vcd", 1, true, "Read-only file system"},
        {dir.file("closed/o.avi"), "divx", 1, true, "Read-only file system"},
        {dir.file("folder.mpg"), "dvd", 1, true, "it is a folder"},
        {dir.file("locked.mpg"), "vcd", 1, true, "it is read-only"},
        {dir.file("full/o.mpg"), "dvd", 1, false, "No space left on device"},
        {dir.file("full/o.avi"), "avi", 1, false, ""},
    };
    for (const Case& c : cases) {
        CommandResult r =
            runCommand({"unshare", "-rm", "sh", "-c",
                        mounts + " && exec '" + program() + "' -y --preset " + c.preset + " '" +
                            clip("long.avi") + "' '" + c.output + "'"});
        SCOPED_TRACE(c.output + "\n" + r.output);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(contains(r.output, c.output));
        EXPECT_TRUE(contains(r.output, c.reason));
        if (c.atOnce) {
            EXPECT_FALSE(contains(r.output, "%  "));
        }
    }
    EXPECT_EQ(readFile(dir.file("locked.mpg")), "locked");
    EXPECT_TRUE(listFolder(dir.file("closed")).empty());
}

// A link at the output is followed: the file it names takes the result, and
// the link stays, for the MPEG job and the transcoder alike.
TEST_F(HostileConditions, AnOutputLinkIsFollowed) {
    for (const char* preset : {"mpeg1", "divx"}) {
        const std::string link = std::string("link.") + (preset[0] == 'm' ? "mpg" : "avi");
        TempDir dir;
        ::mkdir(dir.file("elsewhere").c_str(), 0755);
        writeFile(dir.file("elsewhere/real"), "old");
        ASSERT_EQ(::symlink("elsewhere/real", dir.file(link).c_str()), 0);
        ProgramRun r = runProgram(
            program(), {"-y", "--quiet", "--preset", preset, clip("short.avi"), dir.file(link)});
        ASSERT_EQ(r.exitCode, 0) << preset << r.output;
        struct stat info {};
        ASSERT_EQ(::lstat(dir.file(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << preset;
        EXPECT_NEAR(streamSeconds(dir.file("elsewhere/real"), "video"), 2.0, 0.1) << preset;
        EXPECT_EQ(listFolder(dir.file("elsewhere")), std::vector<std::string>{"real"});
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"elsewhere", link}));
    }
}

// Resampled sound too: no random dither, so one input gives one output.
TEST_F(HostileConditions, TheSameJobWritesTheSameBytes) {
    TempDir dir;
    std::string first;
    for (int run = 0; run < 3; ++run) {
        ProgramRun r = runProgram(
            program(), {"-y", "--quiet", "--preset", "vcd", clip("short.avi"), dir.file("o.mpg")});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string bytes = readFile(dir.file("o.mpg"));
        if (run == 0) first = bytes;
        EXPECT_TRUE(bytes == first) << "run " << run << " differs";
    }
}

}  // namespace
}  // namespace kavelo::test
