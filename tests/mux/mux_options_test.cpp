// Splitting, start and stop times, and the failure paths of the multiplex
// stage: every file it writes must stand on its own, and no temporary file
// may stay behind whatever happens.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/progress.h"
#include "job/encoding_run.h"
#include "mux/mux_state.h"
#include "mux_fixture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane::muxtest {
namespace {

using kavelo::test::fileExists;
using kavelo::test::readFile;
using kavelo::test::runCommand;
using kavelo::test::TempDir;
using kavelo::test::writeFile;

// Sorted because readdir promises no order and the tests compare by position. A directory that
// cannot be opened gives an empty list.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The output must be empty as well as the exit code 0, so that an error ffmpeg merely logs also
// counts as a failure.
bool decodesCleanly(const std::string& file) {
    auto r = runCommand({"ffmpeg", "-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
    return r.exitCode == 0 && r.output.empty();
}

// Presentation times (s) of the decoded frames or the packets of one stream.
std::vector<double> times(const std::string& file, const char* stream, const char* entry) {
    auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                         entry, "-of", "csv=p=0", file});
    std::vector<double> t;
    std::istringstream lines(r.output);
    std::string line;
    // atof stops at the first character that is not part of a number, so a trailing comma in
    // ffprobe's CSV does no harm.
    while (std::getline(lines, line))
        if (!line.empty()) t.push_back(std::atof(line.c_str()));
    return t;
}

// The sink is a plain function without a pointer to the fixture, so the messages are kept outside
// the class and SetUp empties them for each test.
std::vector<std::string> messages;
void keep(const char* text) { messages.push_back(text); }

// The source streams are encoded once for the whole suite and only read by the tests; output goes
// to a separate directory in each test.
class MuxOptions : public testing::Test {
protected:
    static void SetUpTestSuite() {
        streams = new TempDir;
        ASSERT_TRUE(makeStreams(kPresets[4], streams->path(), 3, video2, audio48));  // MPEG-2 PAL
        ASSERT_TRUE(makeStreams(kPresets[0], streams->path(), 3, video1, audio44));  // MPEG-1 PAL
    }
    static void TearDownTestSuite() { delete streams; }
    void SetUp() override {
        messages.clear();
        setMessageSink(keep);
    }
    void TearDown() override {
        setMessageSink(nullptr);
        // runMux does not reset this flag, so one left set would cancel the runs of later tests.
        encodingRun().cancelRequested = false;
    }
    bool sawMessage(const std::string& part) {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

    static TempDir* streams;
    static std::string video1, video2, audio44, audio48;
};

TempDir* MuxOptions::streams = nullptr;
std::string MuxOptions::video1, MuxOptions::video2, MuxOptions::audio44, MuxOptions::audio48;

TEST_F(MuxOptions, SplitFilesEachStandAlone) {
    TempDir dir;
    SettingsRecord s = presetRecord(kPresets[4]);
    s.muxOption10 = 2;  // MiB per file
    // The mixed-case name checks that the numbered names come out in lower case: Clip.MPG becomes
    // clip00.mpg, clip01.mpg and so on.
    ASSERT_TRUE(runMux(s, video2, audio48, dir.file("Clip.MPG")));
    const std::vector<std::string> files = filesIn(dir.path());
    ASSERT_GE(files.size(), 2u);
    std::string video, audio;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], "clip0" + std::to_string(i) + ".mpg");
        const std::string path = dir.file(files[i]);
        EXPECT_TRUE(decodesCleanly(path)) << files[i];
        const std::string bytes = readFile(path);
        // The limit applies to the whole file, end code included: 2 x 1048576 = 2097152 bytes.
        EXPECT_LE(bytes.size(), 2u * 1048576) << files[i];
        const std::vector<Pack> packs = readPacks(bytes);
        ASSERT_FALSE(packs.empty());
        EXPECT_EQ(packs[0].packets[0].id, 0xBB);  // each file opens with its system header
        const std::string v = streamBytes(bytes, packs, 0xE0);
        // A decoder needs the sequence header before any picture, so a split file cannot begin in
        // the middle of a sequence.
        EXPECT_EQ(v.compare(0, 4, std::string("\0\0\1\xB3", 4)), 0) << files[i];
        const size_t gop = v.find(std::string("\0\0\1\xB8", 4));
        ASSERT_NE(gop, std::string::npos);
        // Bit 0x20 of the eighth GOP byte tells a decoder that leading B pictures may refer to a
        // picture that is now in the previous file.
        EXPECT_TRUE(v[gop + 7] & 0x20) << "broken_link in " << files[i];
        const bool last = i + 1 == files.size();
        if (!last) {
            // At a split, the video has to close with a sequence end code and the file with a
            // program end code.
            EXPECT_EQ(v.substr(v.size() - 4), std::string("\0\0\1\xB7", 4));
            EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\0\0\1\xB9", 4));
        }
        video += v;
        audio += streamBytes(bytes, packs, 0xC0);
    }
    EXPECT_TRUE(audio == readFile(audio48));  // no audio frame lost or doubled
    // Sequence headers and end codes added at the splits lengthen the joined video, so its size
    // has only a lower bound.
    EXPECT_GE(video.size(), readFile(video2).size());
}

TEST_F(MuxOptions, StartAndStopTimesCutAtPictureGroups) {
    TempDir dir;
    SettingsRecord s = presetRecord(kPresets[0]);
    // A GOP lasts 15 / 25 = 0.6 s, so the cuts fall at 2 x 0.6 and 4 x 0.6 s and enclose 30
    // pictures.
    s.muxOption11 = 1;  // start at the first GOP from 1 s on (1.2 s with 15-picture GOPs)
    s.muxOption12 = 2;  // stop at the first GOP from 2 s on (2.4 s)
    const std::string out = dir.file("cut.mpg");
    ASSERT_TRUE(runMux(s, video1, audio44, out));
    EXPECT_TRUE(decodesCleanly(out));
    // About one GOP-aligned second of pictures, without gaps, and sound to match.
    const std::vector<double> frames = times(out, "v", "frame=pts_time");
    ASSERT_GE(frames.size(), 25u);
    EXPECT_LE(frames.size(), 30u);
    // One picture lasts 1 / 25 = 0.04 s; the millisecond of tolerance absorbs rounding in the
    // printed times.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(frames[i] - frames[i - 1], 0.04, 1e-3);
    const std::vector<double> sound = times(out, "a", "packet=pts_time");
    ASSERT_FALSE(sound.empty());
    // Sound is compared with the pictures and not with zero, so the test does not depend on where
    // the program's clock starts.
    EXPECT_NEAR(sound.front(), frames.front(), 0.25);
    EXPECT_NEAR(sound.back(), frames.back(), 0.25);
}

TEST_F(MuxOptions, Ac3SoundOnDvd) {
    TempDir dir;
    const std::string ac3 = dir.file("sound.ac3"), out = dir.file("dvd.mpg");
    auto made = runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", "3", "-c:a",
                            "ac3", "-b:a", "192k", "-f", "ac3", ac3});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The audio goes in through the same argument as MPEG sound, with nothing to announce its
    // format, so the stage has to recognise AC-3 from the stream.
    ASSERT_TRUE(runMux(presetRecord(kPresets[8]), video2, ac3, out));
    for (uint32_t n : muxState().totalUnderflows) EXPECT_EQ(n, 0u);
    EXPECT_TRUE(decodesCleanly(out));
    auto codecs = runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                              "stream=codec_name", "-of", "csv=p=0", out});
    EXPECT_EQ(codecs.output, "ac3\n");
    // Private stream 1 carries the frames whole, behind the four AC-3 bytes.
    const std::string bytes = readFile(out);
    EXPECT_TRUE(streamBytes(bytes, readPacks(bytes), 0xBD) == readFile(ac3));
    auto author = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", out});
    EXPECT_EQ(author.exitCode, 0) << author.output;
}

TEST_F(MuxOptions, FailuresLeaveNoTemporaryFiles) {
    TempDir dir;
    // Points temporary files that follow TMPDIR at the directory listed at the end, where
    // leftovers would show.
    setenv("TMPDIR", dir.path().c_str(), 1);
    const SettingsRecord s = presetRecord(kPresets[2]);
    // Repeated 0x22 can contain neither the MPEG audio sync pattern nor AC-3's 0B 77.
    writeFile(dir.file("bad.mp2"), std::string(5000, '\x22'));
    EXPECT_FALSE(runMux(s, video1, dir.file("bad.mp2"), dir.file("a.mpg")));
    EXPECT_TRUE(sawMessage("is not an AC3 or MPEG Audio stream"));

    encodingRun().cancelRequested = true;
    EXPECT_FALSE(runMux(s, video1, audio44, dir.file("b.mpg")));
    encodingRun().cancelRequested = false;

    // A full disk: the stage fails with a clear message, not a short file reported as done.
    EXPECT_FALSE(runMux(s, video1, audio44, "/dev/full"));
    // Opening /dev/full succeeds and writing to it fails with ENOSPC, so this reaches the write
    // error path without filling a disk.
    EXPECT_TRUE(sawMessage("Unable to write to program file /dev/full: No space left on device."));
    // runMux cleared the flag at its start, so it was set by this run.
    EXPECT_TRUE(encodingRun().writeError);

    EXPECT_FALSE(runMux(s, video1, audio44, dir.file("missing/c.mpg")));
    EXPECT_TRUE(sawMessage("missing/c.mpg: No such file or directory."));
    unsetenv("TMPDIR");
    // Besides temporary files, this rules out partly written programs: neither a.mpg nor b.mpg may
    // remain after its failed run.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"bad.mp2"}));
}

}  // namespace
}  // namespace morvane::muxtest
