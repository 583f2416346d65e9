// Runs kavelo-convert over a scripted stand-in engine (fake_engine.cpp), placed
// beside a copy of the program, to check what it does while and after a job
// runs: progress lines, exit statuses, the facade calls and Ctrl-C.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;

struct JobRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
    std::string log;     // the facade calls the stand-in engine saw
};

class FakeEngineRun {
public:
    FakeEngineRun() {
        fs::copy_file(binDir() + "/kavelo-convert", dir_.file("kavelo-convert"));
        fs::copy_file(FAKE_ENGINE_LIBRARY, dir_.file("libmorvane.so"));
        writeFile(dir_.file("in.avi"), "in");
    }
    const TempDir& dir() const { return dir_; }

    JobRun run(const std::vector<std::string>& args, std::vector<std::string> env,
               int interrupts = 0) {
        env.push_back("KAVELO_FAKE_LOG=" + dir_.file("log"));
        ProgramRun r = runProgram(dir_.file("kavelo-convert"), args, env, interrupts);
        return {r.exitCode, r.output, readFile(dir_.file("log"))};
    }

private:
    TempDir dir_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(KaveloConvertJob, ExitStatusFollowsTheJobsEnd) {
    struct Case {
        const char* progress;
        int exitCode;
        const char* shown;
    };
    const Case cases[] = {
        {"0 50 99 0 60 99 100", 0, "stage 2: 100%"},
        {"0 40 -1", 1, "kavelo-convert: the conversion failed"},
        // A -1 inside a stage (an unreadable frame) is not the end of the job.
        {"0 -1 60 0 100", 0, "stage 2: 100%"},
        // Failed before any stage reported.
        {"-1", 1, "kavelo-convert: the conversion failed"},
        // A worker that ends without a final call did not succeed.
        {"0 10", 1, "kavelo-convert: the conversion failed"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        JobRun r = fake.run({fake.dir().file("in.avi")},
                            {std::string("KAVELO_FAKE_PROGRESS=") + c.progress});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.progress << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.shown)) << c.progress << "\n" << r.output;
        EXPECT_EQ(contains(r.output, "Wrote " + fake.dir().file("in.mpg")), c.exitCode == 0);
        EXPECT_TRUE(contains(r.log, "release")) << r.log;
    }
}

// Replaces the placeholders IN and OUT of text with the two file names.
std::string withFiles(const std::string& text, const std::string& in, const std::string& out) {
    std::string result;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "IN") == 0) {
            result += in;
            i += 2;
        } else if (text.compare(i, 3, "OUT") == 0) {
            result += out;
            i += 3;
        } else {
            result += text[i++];
        }
    }
    return result;
}

TEST(KaveloConvertJob, OptionsReachTheFacade) {
    struct Case {
        std::vector<std::string> args;
        std::string calls;
    };
    const Case cases[] = {
        {{"IN"}, "preset 1 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "dvd", "--tv", "ntsc", "--keep-streams", "IN", "OUT"},
         "preset 4 0\nkeep 1\nconvert IN OUT\nrelease\n"},
        {{"--preset=mpeg1", "IN", "--tv=pal", "--verbose"},
         "sink set\npreset 0 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "mpeg2", "--", "IN"}, "preset 2 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "svcd", "IN"}, "preset 3 1\nkeep 0\nconvert IN (null)\nrelease\n"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        const std::string in = fake.dir().file("in.avi"), out = fake.dir().file("out.mpg");
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(withFiles(a, in, out));
        JobRun r = fake.run(args, {"KAVELO_FAKE_PROGRESS=0 100"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.log, withFiles(c.calls, in, out));
    }
}

TEST(KaveloConvertJob, VerboseShowsEngineMessagesAndQuietHidesProgress) {
    FakeEngineRun fake;
    const std::string in = fake.dir().file("in.avi");
    JobRun verbose = fake.run({"--verbose", "--quiet", in}, {"KAVELO_FAKE_PROGRESS=0 50 100"});
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_EQ(verbose.output, "fake engine: job started\n");
    JobRun plain = fake.run({"-y", in}, {"KAVELO_FAKE_PROGRESS=0 50 100"});
    EXPECT_FALSE(contains(plain.output, "fake engine")) << plain.output;
    EXPECT_TRUE(contains(plain.output, "stage 1:  50%")) << plain.output;
}

TEST(KaveloConvertJob, CtrlCCancelsTheJobAndExitsWith130) {
    FakeEngineRun fake;
    JobRun r =
        fake.run({fake.dir().file("in.avi")},
                 {"KAVELO_FAKE_PROGRESS=0 1 2 3 4 5 6 7 8 9 10 100", "KAVELO_FAKE_STEP_MS=100"}, 1);
    EXPECT_EQ(r.exitCode, 130) << r.output;
    EXPECT_TRUE(contains(r.output, "Cancelling")) << r.output;
    EXPECT_TRUE(contains(r.output, "kavelo-convert: cancelled")) << r.output;
    EXPECT_TRUE(contains(r.log, "cancelled at")) << r.log;
    EXPECT_TRUE(contains(r.log, "release")) << r.log;
}

TEST(KaveloConvertJob, SecondCtrlCEndsAtOnce) {
    FakeEngineRun fake;
    const auto start = std::chrono::steady_clock::now();
    JobRun r = fake.run({fake.dir().file("in.avi")},
                        {"KAVELO_FAKE_PROGRESS=0 1 2 3 4 5 6 7 8 9 10 100",
                         "KAVELO_FAKE_STEP_MS=500", "KAVELO_FAKE_IGNORE_CANCEL=1"},
                        2);
    EXPECT_EQ(r.exitCode, 130) << r.output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(contains(r.log, "release")) << r.log;
}

}  // namespace
}  // namespace kavelo::test
