// Command-line options of kavelo-convert and their parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::cli {

struct CliOptions {
    int32_t presetType = 1;  // 0 MPEG-1, 1 VideoCD, 2 MPEG-2, 3 SuperVCD, 4 DVD
    int32_t tvStandard = 1;  // 1 PAL, 0 NTSC
    bool keepStreams = false;
    bool overwrite = false;
    bool verbose = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string input;
    std::string output;  // empty: the engine's default name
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
