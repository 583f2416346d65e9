// Byte identity of every MPEG preset: generated clips (grain, pans, cuts, a
// dark scene; native disc sizes and sizes the scaler must change) converted
// by kavelo-convert, each output's MD5 against the value recorded from the
// encoder before the speed work. Every thread count and kernel instruction
// set must give the same bytes. A mismatch prints the row with the MD5 found,
// ready to paste when an output change is intended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "run_command.h"
#include "temp_dir.h"

namespace {

using kavelo::test::binDir;
using kavelo::test::runCommand;
using kavelo::test::TempDir;

// A 2 s MJPEG + PCM AVI. `picture` is a lavfi graph with SIZE (or W:H) and RATE in it.
struct Clip {
    const char* name;
    const char* picture;
    const char* size;
    const char* rate;
    int sampleRate;  // VideoCD and SuperVCD clips are 44.1 kHz: no resampling
};

constexpr const char* kGrain = "testsrc2=size=SIZE:rate=RATE,noise=alls=40:allf=t+u";
constexpr const char* kPan = "testsrc=size=1600x1200:rate=RATE,crop=W:H:x=t*120:y=t*50";
constexpr const char* kCut =
    "testsrc2=size=SIZE:rate=RATE:d=1[a];"
    "life=size=SIZE:rate=RATE:mold=10:ratio=0.5:seed=7:mold_color=0x402080[b];[a][b]concat=n=2";
constexpr const char* kDark = "testsrc2=size=SIZE:rate=RATE,lutyuv=y=16+val/10";
constexpr const char* kNtsc = "30000/1001";

const Clip kClips[] = {
    {"grain352", kGrain, "352x288", "25", 44100}, {"pan336", kPan, "336x240", kNtsc, 44100},
    {"cut640", kCut, "640x480", "25", 44100},     {"dark352", kDark, "352x240", "25", 44100},
    {"dark720", kDark, "720x576", "25", 48000},   {"grain640", kGrain, "640x480", kNtsc, 48000},
    {"pan480", kPan, "480x576", "25", 44100},     {"grain720n", kGrain, "720x480", kNtsc, 44100},
    {"pan1280", kPan, "1280x720", "25", 48000},   {"cut720n", kCut, "720x480", kNtsc, 48000},
    {"grain720", kGrain, "720x576", "25", 48000},
};

struct Row {
    const char* clip;
    const char* preset;
    const char* tv;
    const char* md5;
};

const Row kRows[] = {
    {"grain352", "mpeg1", "pal", "3decaf13850488bc6d84a8af082c8941"},
    // 336x240 is no TV size: plain MPEG-1 tags its square pixels (code 1), not 525-line ones.
    {"pan336", "mpeg1", "ntsc", "d285c6af58c4f38cc6358343a1292646"},
    {"cut640", "vcd", "pal", "cf9184760aaa9048a5c1aee42b4a2dfc"},
    {"dark352", "vcd", "ntsc", "ab7eecdf44f9637061ee8f111280812a"},
    {"dark720", "mpeg2", "pal", "dd8d531563245f14eb8d476b5a5ea5ff"},
    {"grain640", "mpeg2", "ntsc", "75cdcc7a7f902187e33f45da5a2f8f43"},
    {"pan480", "svcd", "pal", "82ba43e1faee6b967b5a6d3fd742a78b"},
    {"grain720n", "svcd", "ntsc", "9aeab673e137b7480219b6fb6f713905"},
    {"pan1280", "dvd", "pal", "e125d82463d18c88f96be8fa83f77dac"},
    {"cut720n", "dvd", "ntsc", "b0a2fe6fdeae009f8720f6751975516f"},
    {"grain720", "dvd", "pal", "9a1f08f490f234f1b2544219e53c722c"},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value);
    return text;
}

std::string md5Of(const std::string& file) {
    const auto r = runCommand({"md5sum", file});
    return r.exitCode == 0 ? r.output.substr(0, 32) : "md5sum failed: " + r.output;
}

// The engine settings a case runs under; nullptr leaves a variable unset.
struct Setting {
    const char* name;
    const char* threads;  // MORVANE_THREADS
    const char* kernels;  // MORVANE_KERNEL_VARIANT
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class GoldenOutput : public testing::TestWithParam<Setting> {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        for (const Clip& c : kClips) {
            const std::string crop = replaced(c.size, "x", ":");
            const std::string graph = replaced(
                replaced(replaced(c.picture, "W:H", crop), "SIZE", c.size), "RATE", c.rate);
            const auto made =
                runCommand({"ffmpeg",
                            "-v",
                            "error",
                            "-y",
                            "-f",
                            "lavfi",
                            "-i",
                            graph,
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=" + std::to_string(c.sampleRate),
                            "-t",
                            "2",
                            "-c:v",
                            "mjpeg",
                            "-q:v",
                            "3",
                            "-pix_fmt",
                            "yuvj420p",
                            "-c:a",
                            "pcm_s16le",
                            "-ac",
                            "2",
                            dir_->file(std::string(c.name) + ".avi")});
            ASSERT_EQ(made.exitCode, 0) << c.name << ": " << made.output;
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void setVariable(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> GoldenOutput::dir_;

TEST_P(GoldenOutput, EveryPresetWritesTheRecordedBytes) {
    const Setting s = GetParam();
    setVariable("MORVANE_THREADS", s.threads);
    setVariable("MORVANE_KERNEL_VARIANT", s.kernels);
    for (const Row& row : kRows) {
        const std::string out = dir_->file(std::string(row.clip) + "." + row.preset + "." + row.tv +
                                           "." + s.name + ".mpg");
        const auto run =
            runCommand({binDir() + "/kavelo-convert", "--preset", row.preset, "--tv", row.tv,
                        "--quiet", "-y", dir_->file(std::string(row.clip) + ".avi"), out});
        EXPECT_EQ(run.exitCode, 0)
            << row.clip << " " << row.preset << " " << row.tv << ": " << run.output;
        EXPECT_EQ(md5Of(out), row.md5) << "    {\"" << row.clip << "\", \"" << row.preset
                                       << "\", \"" << row.tv << "\", \"" << md5Of(out) << "\"},";
        std::remove(out.c_str());
    }
    unsetenv("MORVANE_THREADS");
    unsetenv("MORVANE_KERNEL_VARIANT");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GoldenOutput,
    testing::Values(Setting{"threads1", "1", nullptr}, Setting{"threads2", "2", nullptr},
                    Setting{"plain", nullptr, "plain"}, Setting{"sse2", nullptr, "sse2"},
                    Setting{"avx2", nullptr, "avx2"}),
    [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
