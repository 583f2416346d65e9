// Fit to disc with titles long enough to be worth it; slow.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "disc_support.h"
#include "dvd_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

using namespace kavelo::test;

// Three clips totalling three minutes on a 60 MiB disc: the video rate drops so
// that the image fills 92 to 100 % of it; chapters every minute.
TEST(DvdFit, TitlesFillASmallDiscAndSeekByChapter) {
    const TempDir dir;
    std::vector<std::string> clips;
    const double seconds[3] = {45, 62, 73};
    for (int i = 0; i < 3; ++i) {
        clips.push_back(dir.file("clip" + std::to_string(i) + ".avi"));
        ASSERT_TRUE(makeClip(clips.back(), seconds[i], "160x120", "25", 300 + 200 * i));
    }
    const std::string iso = dir.file("fit.iso");
    const CommandResult r = makeDisc({"--disc-size", "60M", "--chapters", "1"}, iso, clips);
    ASSERT_EQ(0, r.exitCode) << r.output;
    const double size = double(fileSize(iso));
    EXPECT_LE(size, 60.0 * 1048576);
    EXPECT_GE(size, 0.92 * 60 * 1048576);
    const std::vector<Title> titles = listTitles(iso);
    ASSERT_EQ(3u, titles.size());
    const int chapters[3] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seconds[i], titles[i].seconds, 0.5);
        EXPECT_EQ(chapters[i], titles[i].chapters);
    }
    const CommandResult seek =
        runCommand({"mpv", "--no-config", "--vo=null", "--ao=null", "--dvd-device=" + iso,
                    "dvd://2", "--start=#2", "--frames=2", "--term-status-msg=POS=${=time-pos}"});
    EXPECT_EQ(0, seek.exitCode) << seek.output;
    const size_t at = seek.output.rfind("POS=");
    ASSERT_NE(std::string::npos, at) << seek.output;
    EXPECT_NEAR(60.0, std::stod(seek.output.substr(at + 4)), 1.0);
}

// The cases of a disc that overflowed (noisy pictures, which even the
// coarsest quantiser codes above the planned rate) or came out short (clean
// ones, a small disc), scaled down from 20 s into 6 MiB and the like: the
// sizes leave the same room per second once the file systems are counted.
// Each disc stays within its size and fills 95 % of it, its titles last as
// long as their sources and decode to their pictures (a title coded again
// with other matrices carries them right).
TEST(DvdFit, NoisyAndCleanTitlesFill95To100PercentOfTheDisc) {
    struct Source {
        double seconds;
        const char* size;
        const char* rate;
        const char* filter;
    };
    const char* noise = "noise=alls=60:allf=t+u";
    const char* grain = "noise=alls=20:allf=t+u";
    const std::map<std::string, Source> sources = {
        {"noisy720p", {5, "1280x720", "25", noise}},    {"noisy3", {3, "1280x720", "25", noise}},
        {"grain12", {12, "720x576", "25", grain}},      {"grain4", {4, "720x576", "25", grain}},
        {"ntsc4", {4, "720x480", "30000/1001", noise}}, {"clean10", {10, "720x576", "25", ""}},
    };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        double kib;
        std::vector<std::string> titles;
        int height;
        double db;  // PSNR-Y of a picture against its source, at least
    } cases[] = {
        {"noisy 720p", {"--disc-size", "2150K"}, 2150, {"noisy720p"}, 576, 20},
        {"two noisy titles", {"--disc-size", "2500K"}, 2500, {"noisy3", "noisy3"}, 576, 20},
        {"a title near the refusal", {"--disc-size", "3700K"}, 3700, {"grain12"}, 576, 28},
        {"three titles near the refusal",
         {"--disc-size", "3700K"},
         3700,
         {"grain4", "grain4", "grain4"},
         576,
         28},
        {"NTSC noisy", {"--tv", "ntsc", "--disc-size", "2M"}, 2048, {"ntsc4"}, 480, 20},
        {"clean", {"--disc-size", "3M"}, 3072, {"clean10"}, 576, 28},
    };
    const TempDir dir;
    for (const auto& [name, s] : sources)
        ASSERT_TRUE(makeClip(dir.file(name + ".avi"), s.seconds, s.size, s.rate, 440, s.filter));
    for (const Case& c : cases) {
        std::vector<std::string> inputs;
        for (const std::string& t : c.titles) inputs.push_back(dir.file(t + ".avi"));
        const std::string iso = dir.file("fit.iso");
        const CommandResult r = makeDisc(c.options, iso, inputs);
        ASSERT_EQ(0, r.exitCode) << c.name << r.output;
        const double fill = double(fileSize(iso)) / (c.kib * 1024);
        RecordProperty(c.name, std::to_string(fill));  // in --gtest_output=xml
        EXPECT_LE(fill, 1.0) << c.name;
        EXPECT_GE(fill, 0.95) << c.name;
        const std::vector<Title> titles = listTitles(iso);
        ASSERT_EQ(c.titles.size(), titles.size()) << c.name;
        for (size_t i = 0; i < titles.size(); ++i)
            EXPECT_NEAR(sources.at(c.titles[i]).seconds, titles[i].seconds, 0.5) << c.name;
        const std::string vob = dir.file("title.vob");
        writeFile(vob, runCommand({"isoinfo", "-i", iso, "-x", "/VIDEO_TS/VTS_01_1.VOB;1"}).output);
        const double db =
            psnr(lumaFrame(vob, 20, 720, c.height), lumaFrame(inputs[0], 20, 720, c.height));
        EXPECT_GT(db, c.db) << c.name;
        std::remove(iso.c_str());
    }
}

}  // namespace
