#include "options.h"

#include <array>
#include <optional>
#include <utility>

namespace kavelo::cli {
namespace {

constexpr std::array<std::pair<const char*, int32_t>, 7> kPresets{{{"mpeg1", 0},
                                                                   {"vcd", 1},
                                                                   {"mpeg2", 2},
                                                                   {"svcd", 3},
                                                                   {"dvd", 4},
                                                                   {"divx", kPresetDivx},
                                                                   {"avi", kPresetAvi}}};
constexpr std::array<std::pair<const char*, int32_t>, 2> kTvStandards{{{"pal", 1}, {"ntsc", 0}}};

template <size_t N>
std::optional<int32_t> lookUp(const std::array<std::pair<const char*, int32_t>, N>& table,
                              const std::string& name) {
    for (const auto& [key, value] : table) {
        if (name == key) return value;
    }
    return std::nullopt;
}

constexpr std::array<std::pair<const char*, bool CliOptions::*>, 7> kFlags{
    {{"--keep-streams", &CliOptions::keepStreams},
     {"-y", &CliOptions::overwrite},
     {"--verbose", &CliOptions::verbose},
     {"--quiet", &CliOptions::quiet},
     {"--help", &CliOptions::help},
     {"--version", &CliOptions::version},
     {"--info", &CliOptions::info}}};

bool CliOptions::*findFlag(const std::string& name) {
    for (const auto& [key, member] : kFlags) {
        if (name == key) return member;
    }
    return nullptr;
}

// Sets an option that takes a value; returns an error text, empty on success.
std::string applyValue(const std::string& name, const std::string& value, CliOptions& o) {
    if (name == "--preset") {
        auto type = lookUp(kPresets, value);
        if (!type)
            return "unknown preset '" + value + "' (use mpeg1, vcd, mpeg2, svcd, dvd, divx or avi)";
        o.presetType = *type;
    } else {
        auto tv = lookUp(kTvStandards, value);
        if (!tv) return "unknown TV standard '" + value + "' (use pal or ntsc)";
        o.tvStandard = *tv;
    }
    return {};
}

bool takesValue(const std::string& name) { return name == "--preset" || name == "--tv"; }

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq);
        if (takesValue(name)) {
            if (eq != std::string::npos) {
                r.error = applyValue(name, arg.substr(eq + 1), r.options);
            } else if (i + 1 < args.size()) {
                r.error = applyValue(name, args[++i], r.options);
            } else {
                r.error = "option '" + name + "' needs a value";
            }
        } else if (auto flag = findFlag(name); !flag) {
            r.error = "unknown option '" + arg + "'";
        } else if (eq != std::string::npos) {
            r.error = "option '" + name + "' takes no value";
        } else {
            r.options.*flag = true;
        }
    }
    if (!r.error.empty() || r.options.help || r.options.version) return r;
    if (operands.empty()) {
        r.error = "missing INPUT";
    } else if (operands.size() > (r.options.info ? 1u : 2u)) {
        r.error = "unexpected operand '" + operands[r.options.info ? 1 : 2] + "'";
    } else if (operands[0].empty() || (operands.size() == 2 && operands[1].empty())) {
        r.error = "empty file name";
    } else {
        r.options.input = operands[0];
        if (operands.size() == 2) r.options.output = operands[1];
    }
    return r;
}

std::string usageText() {
    return "Usage: kavelo-convert [options] INPUT [OUTPUT]\n"
           "       kavelo-convert --info FILE\n"
           "Convert an AVI file to an MPEG file (MPEG-1, VideoCD, MPEG-2, SuperVCD or DVD),\n"
           "or any video file to an AVI file (DivX and MP3, or MJPEG and PCM).\n"
           "\n"
           "OUTPUT defaults to INPUT without its extension, followed by \".mpg\" (\".avi\"\n"
           "for --preset divx and avi).\n"
           "\n"
           "Options:\n"
           "  --preset TYPE    mpeg1, vcd, mpeg2, svcd, dvd (MPEG from an AVI file), divx or\n"
           "                   avi (an AVI file from any video file); default vcd\n"
           "  --tv STANDARD    pal or ntsc (default pal; MPEG presets)\n"
           "  --keep-streams   keep the video and audio elementary streams next to OUTPUT\n"
           "                   after a successful conversion (MPEG presets)\n"
           "  -y               overwrite OUTPUT if it exists\n"
           "  --info           print the media information of FILE and exit\n"
           "  --verbose        also show the engine's tracing on standard error\n"
           "  --quiet          show no progress (warnings and errors are still shown)\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Progress names the stage: video, sound and multiplex for MPEG, transcode for AVI.\n"
           "After a failure, Ctrl-C, SIGTERM or SIGHUP the files the conversion had begun\n"
           "are removed; no file that existed before is touched.\n"
           "\n"
           "Exit status: 0 success, 1 the conversion failed or OUTPUT cannot be written,\n"
           "2 usage error or an input the engine refuses, 130 stopped by a signal.\n";
}

}  // namespace kavelo::cli
