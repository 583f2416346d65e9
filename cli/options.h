// Command-line options of kavelo-convert and their parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "conversion_modes.h"

namespace kavelo::cli {

// --disc kinds, as the engine's disc entry numbers them.
constexpr int32_t kDiscDvd = 0;
constexpr int32_t kDiscVideoCd = 1;
constexpr int32_t kDiscSuperVcd = 2;

struct CliOptions {
    int32_t presetType = modes::kVideoCd;  // a mode of conversion_modes.h
    int32_t tvStandard = 1;                // 1 PAL, 0 NTSC
    int32_t divxQuality = 0;  // 1-31: DivX at that constant quantiser; 0: at its bit rate
    bool keepStreams = false;
    bool overwrite = false;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool info = false;  // report on INPUT instead of converting it
    std::string input;
    std::string output;  // empty: the default name
    // Several INPUTs (input is the first): an MPEG preset converts each to its
    // default output; a disc (--disc) makes one title of each.
    std::vector<std::string> inputs;
    int32_t audioTrack = 0;  // MPEG presets: 0 the file's default sound track, n the n-th
    // Disc mode (--disc).
    int32_t discKind = -1;      // -1: no disc
    int64_t discBytes = 0;      // 0: the kind's usual disc
    bool discSizeCount = false;  // --disc-size was a bare count: sectors for a CD
    double chapterMinutes = 0;   // 0: the default
    int32_t discAudio = 0;      // 0 the TV standard's, 1 mp2, 2 ac3, 3 lpcm
    bool menu = false, noMenu = false;  // DVD menus: default with two or more titles
    std::string discTitle, menuBackground;
};

struct ParseResult {
    CliOptions options;
    std::string error;  // empty when the command line is valid
};

// Parses the arguments after the program name. Options and operands may be
// mixed; "--" ends the options. --help and --version need no INPUT.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// The text printed by --help.
std::string usageText();

}  // namespace kavelo::cli
