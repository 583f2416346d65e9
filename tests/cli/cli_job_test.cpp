// Runs kavelo-convert over a scripted stand-in engine (fake_engine.cpp), placed
// beside a copy of the program, to check what it does while and after a job
// runs: progress lines, exit statuses, the facade calls, the engine's
// messages, the partial files, Ctrl-C, and the information report.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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
    std::string out;     // stdout alone
    std::string log;     // the facade calls the stand-in engine saw
};

class FakeEngineRun {
public:
    FakeEngineRun() {
        fs::copy_file(binDir() + "/kavelo-convert", dir_.file("kavelo-convert"));
        fs::copy_file(FAKE_ENGINE_LIBRARY, dir_.file("libmorvane.so"));
        writeFile(dir_.file("in.avi"), "in");
        writeFile(dir_.file("film.mp4"), "in");
    }
    const TempDir& dir() const { return dir_; }

    JobRun run(const std::vector<std::string>& args, std::vector<std::string> env,
               int interrupts = 0, int signal = SIGINT) {
        env.push_back("KAVELO_FAKE_LOG=" + dir_.file("log"));
        ProgramRun r = runProgram(dir_.file("kavelo-convert"), args, env, interrupts, signal);
        return {r.exitCode, r.output, r.out, readFile(dir_.file("log"))};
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
        {"video 0 50 99 sound 0 60 99 100", 0, "sound:     100%"},
        {"video 0 40 -1", 1, "kavelo-convert: the conversion to 'OUT' failed"},
        // A -1 inside a stage (an unreadable frame) is not the end of the job.
        {"video 0 -1 60 sound 0 100", 0, "sound:     100%"},
        // Failed before any stage reported.
        {"-1", 1, "kavelo-convert: the conversion to 'OUT' failed"},
        // A worker that ends without a final call did not succeed.
        {"video 0 10", 1, "kavelo-convert: the conversion to 'OUT' failed"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        JobRun r = fake.run({fake.dir().file("in.avi")},
                            {std::string("KAVELO_FAKE_PROGRESS=") + c.progress});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.progress << "\n" << r.output;
        std::string shown = c.shown;
        if (const size_t at = shown.find("OUT"); at != std::string::npos)
            shown.replace(at, 3, fake.dir().file("in.mpg"));
        EXPECT_TRUE(contains(r.output, shown)) << c.progress << "\n" << r.output;
        EXPECT_EQ(contains(r.output, "Wrote " + fake.dir().file("in.mpg")), c.exitCode == 0);
        EXPECT_TRUE(contains(r.log, "release")) << r.log;
    }
}

// Replaces the placeholders of text ("IN", "OUT", "MP4", "AVI") with the names
// of those files in dir.
std::string withFiles(const std::string& text, const TempDir& dir) {
    const std::pair<std::string, std::string> names[] = {{"IN", dir.file("in.avi")},
                                                         {"OUT", dir.file("out.mpg")},
                                                         {"MP4", dir.file("film.mp4")},
                                                         {"AVI", dir.file("out.avi")}};
    std::string result;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [placeholder, name] : names) {
            if (text.compare(i, placeholder.size(), placeholder) != 0) continue;
            result += name;
            i += placeholder.size();
            replaced = true;
            break;
        }
        if (!replaced) result += text[i++];
    }
    return result;
}

TEST(KaveloConvertJob, OptionsReachTheFacade) {
    struct Case {
        std::vector<std::string> args;
        std::string calls;
    };
    // The sink is always set; the tracing only with --verbose; an output that
    // exists at the end is replaced only with -y.
    const std::string quiet = "sink set\ndiagnostics 0\nreplace 0\n",
                      verbose = "sink set\ndiagnostics 1\nreplace 0\n";
    const Case cases[] = {
        {{"IN"}, quiet + "preset 1 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "dvd", "--tv", "ntsc", "--keep-streams", "IN", "OUT"},
         quiet + "preset 4 0\nkeep 1\nconvert IN OUT\nrelease\n"},
        {{"--preset=mpeg1", "IN", "--tv=pal", "--verbose"},
         verbose + "preset 0 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "mpeg2", "--", "IN"},
         quiet + "preset 2 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        {{"--preset", "svcd", "IN"}, quiet + "preset 3 1\nkeep 0\nconvert IN (null)\nrelease\n"},
        // The AVI modes name their output, by default the input's name with ".avi".
        {{"--preset", "divx", "MP4"}, quiet + "divx MP4 " + "DEFAULT\nrelease\n"},
        {{"--preset=avi", "--tv", "ntsc", "MP4", "AVI"}, quiet + "avi MP4 AVI\nrelease\n"},
        {{"-y", "--preset=avi", "MP4", "AVI"},
         "sink set\ndiagnostics 0\nreplace 1\navi MP4 AVI\nrelease\n"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        std::vector<std::string> args;
        for (const std::string& a : c.args) args.push_back(withFiles(a, fake.dir()));
        JobRun r = fake.run(args, {"KAVELO_FAKE_PROGRESS=0 100"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string calls = withFiles(c.calls, fake.dir());
        const size_t at = calls.find("DEFAULT");
        if (at != std::string::npos) calls.replace(at, 7, fake.dir().file("film.avi"));
        EXPECT_EQ(r.log, calls);
    }
}

TEST(KaveloConvertJob, VerboseShowsEngineMessagesAndQuietHidesProgress) {
    FakeEngineRun fake;
    const std::string in = fake.dir().file("in.avi");
    JobRun verbose = fake.run({"--verbose", "--quiet", in}, {"KAVELO_FAKE_PROGRESS=0 50 100"});
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_EQ(verbose.output, "fake engine: job started\n");
    JobRun plain = fake.run({"-y", in}, {"KAVELO_FAKE_PROGRESS=video 0 50 100"});
    EXPECT_FALSE(contains(plain.output, "fake engine")) << plain.output;
    EXPECT_TRUE(contains(plain.output, "video:      50%")) << plain.output;
}

// The engine's errors and warnings reach the user without --verbose, also when
// quiet, and a failure says whether the engine gave its reason.
TEST(KaveloConvertJob, EngineErrorsAndWarningsAreAlwaysShown) {
    struct Case {
        std::vector<std::string> options;
        const char* progress;
        const char* messages;
        int exitCode;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{},
         "0 50 100",
         "No usable audio: AC-3 cannot be decoded, the output has no sound",
         0,
         {"No usable audio: AC-3 cannot be decoded, the output has no sound\n"}},
        {{"--quiet"},
         "0 40 -1",
         "Unable to write OUT: No space left on device",
         1,
         {"Unable to write OUT: No space left on device\n", "' failed\n"}},
        {{},
         "0 40 -1",
         "",
         1,
         {"' failed (the engine gave no reason)\n"}},
        // A job the engine refuses before it starts, with its reason.
        {{},
         nullptr,
         "The picture is 1200 macroblocks; VideoCD allows at most 396",
         2,
         {"The picture is 1200 macroblocks; VideoCD allows at most 396\n",
          "kavelo-convert: cannot convert"}},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        std::vector<std::string> args = c.options;
        args.push_back(fake.dir().file("in.avi"));
        std::vector<std::string> env{std::string("KAVELO_FAKE_MESSAGES=") + c.messages};
        if (c.progress) env.push_back(std::string("KAVELO_FAKE_PROGRESS=") + c.progress);
        JobRun r = fake.run(args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        for (const std::string& text : c.shown) {
            EXPECT_TRUE(contains(r.output, text)) << text << "\n" << r.output;
        }
        EXPECT_FALSE(contains(r.output, "fake engine: job started")) << r.output;
    }
}

// Off a terminal the progress is a line when a stage starts and one per 10 %,
// under the stage's name.
TEST(KaveloConvertJob, LinesOffATerminalNameTheStageEveryTenPercent) {
    std::string values = "";
    for (const char* stage : {"video", "sound", "multiplex"}) {
        values += std::string(stage) + " ";
        for (int p = 0; p < 100; ++p) values += std::to_string(p) + " ";
    }
    FakeEngineRun fake;
    JobRun r = fake.run({fake.dir().file("in.avi")}, {"KAVELO_FAKE_PROGRESS=" + values + "100"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string expected;
    for (const char* stage : {"video:    ", "sound:    ", "multiplex:"}) {
        for (int p = 0; p < 100; p += 10) {
            char line[32];
            std::snprintf(line, sizeof line, "%s %3d%%", stage, p);
            expected += line;
            expected += '\n';
        }
    }
    expected += "multiplex: 100%\n";
    std::string shown;
    for (size_t at = 0; at < r.output.size();) {
        size_t end = r.output.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = r.output.substr(at, end - at);
        if (contains(line, "elapsed")) shown += line.substr(0, line.find("%") + 1) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(shown, expected) << r.output;
}

// After a failure or a stop signal the files the engine announced are gone (it
// removes them; kavelo-convert removes any it left); files that existed
// before are never touched.
TEST(KaveloConvertJob, FilesTheJobBeganGoUnlessItSucceeded) {
    struct Case {
        const char* progress;
        int interrupts;
        int signal;
        int exitCode;
        bool left;  // the announced files stay
    };
    const Case cases[] = {
        {"video 0 40 100", 0, SIGINT, 0, true},
        {"video 0 40 -1", 0, SIGINT, 1, false},
        {"video 0 1 2 3 4 5 6 7 8 9 10 100", 1, SIGINT, 130, false},
        {"video 0 1 2 3 4 5 6 7 8 9 10 100", 1, SIGTERM, 130, false},
        {"video 0 1 2 3 4 5 6 7 8 9 10 100", 1, SIGHUP, 130, false},
        // A second signal waits for the clean-up: the engine is still released.
        {"video 0 1 2 3 4 5 6 7 8 9 10 100", 2, SIGINT, 130, false},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        const TempDir& dir = fake.dir();
        writeFile(dir.file("out.mpg"), "precious");
        writeFile(dir.file("out.m2v"), "precious");
        const std::vector<std::string> begun{dir.file(".out.part-1.mpg"),
                                             dir.file(".out.part-2.m2v")};
        JobRun r = fake.run({"-y", "--preset", "dvd", dir.file("in.avi"), dir.file("out.mpg")},
                            {std::string("KAVELO_FAKE_PROGRESS=") + c.progress,
                             "KAVELO_FAKE_STEP_MS=" + std::to_string(c.interrupts ? 100 : 1),
                             "KAVELO_FAKE_WRITES=" + begun[0] + ":" + begun[1]},
                            c.interrupts, c.signal);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.progress << "\n" << r.output;
        for (const std::string& f : begun) EXPECT_EQ(fileExists(f), c.left) << f << r.output;
        EXPECT_EQ(readFile(dir.file("out.mpg")), "precious");
        EXPECT_EQ(readFile(dir.file("out.m2v")), "precious");
        EXPECT_TRUE(contains(r.log, "release")) << r.log;
    }
}

// The transcoder's -1 is its last call; the MPEG job's may come inside a stage.
TEST(KaveloConvertJob, AviPresetsShowOneStageAndEndAtTheFirstFailure) {
    struct Case {
        const char* preset;
        int exitCode;
        const char* shown;
    };
    const Case cases[] = {
        {"divx", 1, "transcode:  30%"},
        {"avi", 1, "transcode:  30%"},
        {"dvd", 0, "video:     100%"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        const std::string stage = c.exitCode ? "transcode" : "video";
        JobRun r = fake.run({"--preset", c.preset, fake.dir().file("film.mp4")},
                            {"KAVELO_FAKE_PROGRESS=" + stage + " 0 30 -1 50 100"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.preset << "\n" << r.output;
        EXPECT_TRUE(contains(r.output, c.shown)) << c.preset << "\n" << r.output;
        EXPECT_EQ(contains(r.output, "50%"), c.exitCode == 0) << r.output;
    }
}

// A file the transcoder refuses: the information reporter tells why.
TEST(KaveloConvertJob, RefusedAviInputSaysWhatItLacks) {
    struct Case {
        std::vector<std::string> env;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "it is not a media file that decodes"},
        {{"KAVELO_FAKE_INFO_OK=1", "KAVELO_FAKE_WIDTH=0"}, "it has no video"},
        {{"KAVELO_FAKE_INFO_OK=1", "KAVELO_FAKE_WIDTH=320"}, "the engine refused it"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        JobRun r = fake.run({"--preset", "divx", fake.dir().file("film.mp4")}, c.env);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "kavelo-convert: cannot convert '" +
                                           fake.dir().file("film.mp4") + "': " + c.reason))
            << r.output;
        EXPECT_TRUE(contains(r.log, "release")) << r.log;
    }
}

TEST(KaveloConvertJob, InfoPrintsTheReportWithLineFeeds) {
    struct Case {
        std::vector<std::string> env;
        int exitCode;
        std::string out;
        std::string shown;  // on stderr
    };
    const Case cases[] = {
        {{"KAVELO_FAKE_INFO_OK=1",
          "KAVELO_FAKE_INFO=File type:AVI\r\nVideo Info:\r\n\tNo Video\r\n"},
         0,
         "File type:AVI\nVideo Info:\n\tNo Video\n",
         ""},
        // A report without a final line end still ends its line.
        {{"KAVELO_FAKE_INFO_OK=1", "KAVELO_FAKE_INFO=File type:Mpeg"}, 0, "File type:Mpeg\n", ""},
        {{"KAVELO_FAKE_INFO=x.bin is not a media file\r\n"},
         2,
         "",
         "kavelo-convert: x.bin is not a media file\n"},
        {{}, 2, "", "kavelo-convert: IN is not a media file\n"},
    };
    for (const Case& c : cases) {
        FakeEngineRun fake;
        JobRun r = fake.run({"--info", fake.dir().file("in.avi")}, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.output.substr(r.out.size()), withFiles(c.shown, fake.dir()));
        EXPECT_EQ(r.log, "sink set\ndiagnostics 0\nreplace 0\ninfo " + fake.dir().file("in.avi") +
                             "\nclose info\nrelease\n");
    }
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

// A stop that comes too late to stop the job is not reported as both: the job
// succeeded, and that is what is said.
TEST(KaveloConvertJob, AJobThatCompletesDespiteAStopIsASuccess) {
    FakeEngineRun fake;
    JobRun r = fake.run({fake.dir().file("in.avi")},
                        {"KAVELO_FAKE_PROGRESS=video 0 1 2 3 100", "KAVELO_FAKE_STEP_MS=300",
                         "KAVELO_FAKE_IGNORE_CANCEL=1"},
                        1);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "it was complete before the stop")) << r.output;
    EXPECT_FALSE(contains(r.output, "cancelled")) << r.output;
}

}  // namespace
}  // namespace kavelo::test
