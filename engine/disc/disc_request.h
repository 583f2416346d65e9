// One disc job as the engine sees it: what kind of disc, its size, its
// chapters and sound, and the inputs that become its titles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

enum class DiscKind : int32_t { Dvd = 0, VideoCd = 1, SuperVcd = 2 };
enum class DiscAudio : int32_t { Default = 0, Mpeg = 1, Ac3 = 2, Lpcm = 3 };

constexpr int64_t kDvd5Bytes = 4700000000;
constexpr int64_t kDvd9Bytes = 8500000000;
constexpr double kDefaultChapterMinutes = 5;
constexpr size_t kMostDvdTitles = 99;

struct DiscRequest {
    DiscKind kind = DiscKind::Dvd;
    int32_t tvStandard = 1;                          // 1 PAL, 0 NTSC
    int64_t discBytes = 0;                           // 0: the kind's usual disc
    double chapterMinutes = kDefaultChapterMinutes;  // more than 0
    DiscAudio audio = DiscAudio::Default;
    std::vector<std::string> inputs;  // one title each, in order
    std::string output;
    std::string workFolder;      // empty: the job makes its own beside the output
    bool menu = false;           // DVD: a title menu and chapter menus
    std::string discTitle;       // empty: the output's name
    std::string menuBackground;  // empty: the program's gradient
};

// One title once its MPEG job has run.
struct DiscTitle {
    std::string input;
    std::string program;  // the title's MPEG program file (in the job's work folder)
    double seconds = 0;   // the input's duration at the disc's picture rate
};

// The sound a DVD title carries: AC-3 for NTSC, MPEG Layer II for PAL, unless asked.
DiscAudio dvdAudio(const DiscRequest& request);

}  // namespace morvane
