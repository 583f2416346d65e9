/*
 * Turns the argument list into a CliOptions, or into one error text. parseCommandLine walks the
 * arguments once, sets options as it meets them and collects the operands in a list. Names that
 * take a value go through applyValue, which hands the disc options on; the others are looked up in
 * kFlags. The operands are judged after the walk, because whether they are several inputs or an
 * input and an output depends on options that may stand later on the line. With two names the
 * answer can also depend on what is on disk.
 */
#include "options.h"

#include "disc_options.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "disc_options.h"

namespace kavelo::cli {
namespace {

// The numbers go straight into CliOptions::tvStandard, so they must keep to its 1 for PAL and 0
// for NTSC.
constexpr std::array<std::pair<const char*, int32_t>, 2> kTvStandards{{{"pal", 1}, {"ntsc", 0}}};

// Matches by content and case, so "PAL" is not found. An empty optional marks a miss, because 0 is
// a valid number here.
template <size_t N>
std::optional<int32_t> lookUp(const std::array<std::pair<const char*, int32_t>, N>& table,
                              const std::string& name) {
    for (const auto& [key, value] : table) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// The array size must match the entries: a spare element would hold a null key, which findFlag
// would compare as a C string.
constexpr std::array<std::pair<const char*, bool CliOptions::*>, 9> kFlags{
    {{"--keep-streams", &CliOptions::keepStreams},
     {"--menu", &CliOptions::menu},
     {"--no-menu", &CliOptions::noMenu},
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
    if (isDiscOption(name)) return applyDiscValue(name, value, o);
    if (name == "--preset") {
        const modes::EngineMode* mode = modes::presetNamed(value);
        if (!mode)
            return "unknown preset '" + value + "' (use mpeg1, vcd, mpeg2, svcd, dvd, divx or avi)";
        o.presetType = mode->number;
    } else if (name == "--quality") {
        // At most two digits reach std::stoi, so it can neither throw nor overflow. Other text
        // becomes 0 and fails the range check: "07" gives 7, while "+5" and "100" are refused.
        const bool digits = !value.empty() && value.size() <= 2 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const int q = digits ? std::stoi(value) : 0;
        // 0 must stay out, since divxQuality uses it for "not given".
        if (q < 1 || q > 31) return "--quality takes a quantiser from 1 to 31, not '" + value + "'";
        o.divxQuality = q;
    } else if (name == "--audio-track") {
        char* end = nullptr;
        const long track = std::strtol(value.c_str(), &end, 10);
        // An empty value leaves end on the final NUL and needs its own test; "2x" is caught by
        // *end. Numbers too large for a long come back as its limits and fail the range.
        if (value.empty() || *end != '\0' || track < 1 || track > 99)
            return "--audio-track needs a number from 1 to 99, not '" + value + "'";
        o.audioTrack = int32_t(track);
    } else {
        // Reached for --tv, which has no branch of its own. A name added to takesValue without a
        // branch above would have its value read as a TV standard.
        auto tv = lookUp(kTvStandards, value);
        if (!tv) return "unknown TV standard '" + value + "' (use pal or ntsc)";
        o.tvStandard = *tv;
    }
    return {};
}

// Decides whether parseCommandLine consumes a value, so it must agree with the branches of
// applyValue.
bool takesValue(const std::string& name) {
    return name == "--preset" || name == "--tv" || name == "--audio-track" ||
           name == "--quality" || isDiscOption(name);
}

bool namesMpegOutput(const std::string& name) {
    for (const char* extension : {".mpg", ".mpeg", ".vob", ".m1v", ".m2v", ".mp2"}) {
        const size_t n = std::strlen(extension);
        // Compares the tail of the name without regard to case, so "clip.MPG" counts.
        if (name.size() >= n && strcasecmp(name.c_str() + name.size() - n, extension) == 0)
            return true;
    }
    return false;
}

// An MPEG preset takes several inputs when no name after the first is named
// as an MPEG output and, with two names, the second is an existing file.
bool areAllInputs(const CliOptions& o, const std::vector<std::string>& operands) {
    if (o.info || modes::isTranscode(o.presetType) || operands.size() < 2) return false;
    for (size_t i = 1; i < operands.size(); ++i)
        if (namesMpegOutput(operands[i])) return false;
    // Three or more names cannot be one input and one output, so they are taken as inputs without
    // looking at the disk.
    if (operands.size() > 2) return true;
    struct stat s{};
    // "a.avi b.avi" is two inputs when b.avi is a regular file, and an input with its output when
    // b.avi does not exist.
    return ::stat(operands[1].c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

}  // namespace

// The walk ends at the first error and keeps the options set before it, so the options count only
// when error is empty.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are operands too; empty names are refused further down.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        size_t eq = arg.find('=');
        // Without a '=' eq is npos and the name is the whole argument. With several, the first one
        // splits, so a value may itself contain '='.
        std::string name = arg.substr(0, eq);
        if (takesValue(name)) {
            if (eq != std::string::npos) {
                r.error = applyValue(name, arg.substr(eq + 1), r.options);
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "--preset -y" tries "-y" as
                // the preset.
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
    // --help skips the operand checks and so works without INPUT, but an error from the walk still
    // stands beside it.
    if (!r.error.empty() || r.options.help || r.options.version) return r;
    // Checked after the walk because --quality may come before --preset. Given alone it is
    // refused, as the default preset is not divx.
    if (r.options.divxQuality > 0 && r.options.presetType != modes::kAllToDivx) {
        r.error = "--quality is for --preset divx";
        return r;
    }
    r.error = checkDiscOptions(r.options);
    if (!r.error.empty()) return r;
    // For a disc each operand is an input, and input and output are not set here. A disc without
    // operands falls through to "missing INPUT".
    if (r.options.discKind >= 0 && !operands.empty()) {
        for (const std::string& operand : operands)
            if (operand.empty()) r.error = "empty file name";
        r.options.inputs = operands;
        return r;
    }
    if (areAllInputs(r.options, operands)) {
        for (const std::string& name : operands)
            if (name.empty()) r.error = "empty file name";
        r.options.inputs = operands;
        r.options.input = operands[0];
    } else if (operands.empty()) {
        r.error = "missing INPUT";
    } else if (operands.size() > (r.options.info ? 1u : 2u)) {
        // Names the first operand too many. "a.avi b.avi c.mpg" gets here because c.mpg looks like
        // an output, and the error names c.mpg.
        r.error = "unexpected operand '" + operands[r.options.info ? 1 : 2] + "'";
    } else if (operands[0].empty() || (operands.size() == 2 && operands[1].empty())) {
        r.error = "empty file name";
    } else {
        r.options.input = operands[0];
        // With a single operand output stays empty, which stands for the default name.
        if (operands.size() == 2) r.options.output = operands[1];
    }
    return r;
}

// The extensions, ranges and preset names repeat what namesMpegOutput and applyValue accept, so
// they have to change together.
std::string usageText() {
    return "Usage: kavelo-convert [options] INPUT [OUTPUT]\n"
           "       kavelo-convert [options] INPUT INPUT...\n"
           "       kavelo-convert --info FILE\n"
           "Convert any video file to an MPEG file (MPEG-1, VideoCD, MPEG-2, SuperVCD or DVD),\n"
           "or to an AVI file (DivX and MP3, or MJPEG and PCM).\n"
           "\n"
           "OUTPUT defaults to INPUT without its extension, followed by \".mpg\" (\".avi\"\n"
           "for --preset divx and avi). The MPEG presets convert several INPUTs in one\n"
           "call, each to its default OUTPUT, when no name after the first ends in .mpg,\n"
           ".mpeg, .vob, .m1v, .m2v or .mp2 (and, of two names, the second exists).\n"
           "\n"
           "Options:\n"
           "  --preset TYPE    mpeg1, vcd, mpeg2, svcd, dvd (MPEG), divx or avi (AVI);\n"
           "                   default vcd\n"
           "  --tv STANDARD    pal or ntsc (default pal; MPEG presets)\n"
           "  --quality Q      DivX at the constant quantiser Q, 1 (best) to 31 (smallest),\n"
           "                   instead of 0.2 bit per pixel (--preset divx)\n"
           "  --audio-track N  take the N-th sound track of INPUT (default: the track the\n"
           "                   file marks as default, else its first; MPEG presets, and\n"
           "                   every title of --disc)\n"
           "  --keep-streams   keep the video and audio elementary streams next to OUTPUT\n"
           "                   after a successful conversion (MPEG presets only)\n"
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
           "\n" +
           discUsageText() +
           "\n"
           "Exit status: 0 success, 1 the conversion failed or OUTPUT cannot be written,\n"
           "2 usage error or an input the engine refuses, 130 stopped by a signal.\n";
}

}  // namespace kavelo::cli
