/*
 * Reads the values of the disc options into CliOptions, checks them together and holds their help
 * text. applyDiscValue sees one option at a time and judges only its own value; rules between
 * options wait for checkDiscOptions, which needs the whole command line. A size given as a bare
 * count is only marked as such, because its unit depends on the disc kind, and the disc command
 * turns it into bytes later. Zero, an empty text or a negative disc kind stands for an option that
 * was not given.
 */
#include "disc_options.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "options.h"

namespace kavelo::cli {
namespace {

// The codes must not be negative: find answers -1 for an unknown name, and a discKind below 0
// means no disc mode.
constexpr std::array<std::pair<const char*, int32_t>, 3> kDiscKinds{
    {{"dvd", kDiscDvd}, {"vcd", kDiscVideoCd}, {"svcd", kDiscSuperVcd}}};
// 0 is left free, since checkDiscOptions takes a discAudio of 0 as not given.
constexpr std::array<std::pair<const char*, int32_t>, 3> kDiscAudio{
    {{"mp2", 1}, {"ac3", 2}, {"lpcm", 3}}};

template <size_t N>
int32_t find(const std::array<std::pair<const char*, int32_t>, N>& table, const std::string& name) {
    for (const auto& [key, value] : table)
        if (name == key) return value;
    return -1;
}

}  // namespace

// Each name here except -o needs its own branch in applyDiscValue, whose last branch stores the
// value of any other name as the output.
bool isDiscOption(const std::string& name) {
    return name == "--disc" || name == "--disc-size" || name == "--chapters" || name == "--audio" ||
           name == "--disc-title" || name == "--menu-background" || name == "-o";
}

int64_t parseDiscSize(const std::string& value) {
    if (value == "dvd5") return 4700000000;
    if (value == "dvd9") return 8500000000;
    if (value == "74min") return kCd74MinSectors * kCdSectorBytes;
    if (value == "80min") return kCd80MinSectors * kCdSectorBytes;
    // strtoull alone would take leading blanks and a sign, and turn "-1" into a huge number.
    if (value.empty() || value[0] < '0' || value[0] > '9') return 0;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long count = std::strtoull(value.c_str(), &end, 10);
    const std::string suffix(end);
    int shift = 0;
    if (suffix == "K")
        shift = 10;
    else if (suffix == "M")
        shift = 20;
    else if (suffix == "G")
        shift = 30;
    else if (!suffix.empty())
        return 0;
    // Keeps count << shift at 2^62 or less, which fits int64_t: with G the count may reach 2^32. A
    // count of 0 is refused because 0 is the error value.
    if (errno != 0 || count == 0 || count > (1ULL << (62 - shift))) return 0;
    return static_cast<int64_t>(count << shift);
}

// On an error the field may already hold the failed value, such as a discKind of -1, so o is not
// to be used after a non-empty return.
std::string applyDiscValue(const std::string& name, const std::string& value, CliOptions& o) {
    if (name == "--disc") {
        o.discKind = find(kDiscKinds, value);
        if (o.discKind < 0) return "unknown disc '" + value + "' (use dvd, vcd or svcd)";
    } else if (name == "--disc-size") {
        o.discBytes = parseDiscSize(value);
        if (o.discBytes == 0)
            return "invalid disc size '" + value +
                   "' (use dvd5, dvd9, BYTES[K|M|G], or 74min, 80min or SECTORS for a CD)";
        // True for "333000", false for "700M" or "74min", which are bytes already.
        o.discSizeCount = value.find_first_not_of("0123456789") == std::string::npos;
    } else if (name == "--chapters") {
        char* end = nullptr;
        const double minutes = std::strtod(value.c_str(), &end);
        // Written as a plain number: no "inf", "nan" or hexadecimal forms.
        const bool plain = value.find_first_not_of("0123456789.") == std::string::npos;
        // *end refuses what strtod left over, such as the ".3" of "1.2.3".
        if (value.empty() || *end || !plain || !(minutes >= 0.01 && minutes <= 999))
            return "invalid chapter interval '" + value + "' (minutes, 0.01 to 999)";
        o.chapterMinutes = minutes;
    } else if (name == "--audio") {
        o.discAudio = find(kDiscAudio, value);
        if (o.discAudio < 0) return "unknown sound '" + value + "' (use ac3, mp2 or lpcm)";
    } else if (name == "--disc-title") {
        o.discTitle = value;
    } else if (name == "--menu-background") {
        o.menuBackground = value;
    } else {
        o.output = value;
    }
    return {};
}

bool wantsMenu(const CliOptions& o) {
    return o.discKind == kDiscDvd && !o.noMenu && (o.menu || o.inputs.size() > 1);
}

// The first broken rule decides the text. Past the test of discKind, the later rules can rely on a
// disc having been asked for.
std::string checkDiscOptions(const CliOptions& o) {
    const bool menuOptions =
        o.menu || o.noMenu || !o.discTitle.empty() || !o.menuBackground.empty();
    const bool discOnly = o.discBytes != 0 || o.chapterMinutes != 0 || o.discAudio != 0;
    if (o.discKind < 0) {
        if (discOnly) return "--disc-size, --chapters and --audio need --disc";
        return menuOptions ? "--menu, --no-menu, --disc-title and --menu-background need --disc dvd"
                           : "";
    }
    if (o.output.empty()) return "--disc needs -o OUTPUT";
    if (o.keepStreams)
        return "--keep-streams is for the MPEG presets (a disc is authored from its titles' "
               "streams, which the disc job removes)";
    if (o.discKind != kDiscDvd && (o.chapterMinutes != 0 || o.discAudio != 0))
        return "--chapters and --audio are for --disc dvd";
    if (o.discKind != kDiscDvd && menuOptions)
        return "--menu, --no-menu, --disc-title and --menu-background are for --disc dvd";
    if (o.menu && o.noMenu) return "--menu and --no-menu exclude each other";
    const std::string cue = ".cue";
    // The size test refuses a bare ".cue" and keeps the subtraction from wrapping for shorter
    // names. Unlike ".iso", the ending is matched in lower case only.
    if (o.discKind != kDiscDvd &&
        (o.output.size() <= cue.size() ||
         o.output.compare(o.output.size() - cue.size(), cue.size(), cue) != 0))
        return "a VideoCD or SuperVCD image is named NAME.cue (its NAME.bin goes beside it)";
    // discBytes still counts sectors here, so 450000 passes and 450001 does not.
    if (o.discKind != kDiscDvd && o.discSizeCount && o.discBytes > kCdMaxSectors)
        return "a CD holds at most " + std::to_string(kCdMaxSectors) + " sectors";
    return {};
}

// The accepted words and limits repeat those in the code above, so a change there needs one here
// as well.
std::string discUsageText() {
    return "Disc mode:\n"
           "  kavelo-convert --disc dvd|vcd|svcd [--tv pal|ntsc] [--disc-size SIZE]\n"
           "                 [--chapters MINUTES] [--audio ac3|mp2|lpcm] -o OUTPUT INPUT...\n"
           "  Each INPUT becomes a title, in order. For dvd, an OUTPUT ending in \".iso\"\n"
           "  is a disc image; any other OUTPUT is a folder holding VIDEO_TS and AUDIO_TS.\n"
           "  --disc-size SIZE  dvd5 (4 700 000 000 bytes, the default), dvd9\n"
           "                    (8 500 000 000) or BYTES with an optional K, M or G;\n"
           "                    the video rate is lowered when the titles would not fit\n"
           "                    (dvd). For vcd and svcd: 74min, 80min (the default) or\n"
           "                    SECTORS; a film longer than one CD is cut at a GOP into\n"
           "                    NAME-1.cue, NAME-2.cue... with their .bin files\n"
           "  --chapters N      a chapter every N minutes of each title (default 5; 0.5 is\n"
           "                    every 30 s)\n"
           "  --audio FORMAT    ac3 (NTSC default), mp2 (PAL default) or lpcm (48 kHz 16-bit)\n"
           "  --menu, --no-menu a title menu (a button per title, \"Play all\") and a\n"
           "                    chapter menu per title; the default with two or more titles\n"
           "  --disc-title TEXT the title menu's heading (default: OUTPUT's name)\n"
           "  --menu-background IMAGE  a picture behind the menus (default: a gradient)\n"
           "  -o OUTPUT         the disc's folder or image (vcd and svcd: NAME.cue)\n";
}

}  // namespace kavelo::cli
