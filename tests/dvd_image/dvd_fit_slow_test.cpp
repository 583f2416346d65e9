// Fit to disc with titles long enough to be worth it; slow.
#include <gtest/gtest.h>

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
    const CommandResult seek = runCommand(
        {"mpv", "--no-config", "--vo=null", "--ao=null", "--dvd-device=" + iso, "dvd://2",
         "--start=#2", "--frames=2", "--term-status-msg=POS=${=time-pos}"});
    EXPECT_EQ(0, seek.exitCode) << seek.output;
    const size_t at = seek.output.rfind("POS=");
    ASSERT_NE(std::string::npos, at) << seek.output;
    EXPECT_NEAR(60.0, std::stod(seek.output.substr(at + 4)), 1.0);
}

}  // namespace
