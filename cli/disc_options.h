// The options of kavelo-convert's disc mode: --disc, --disc-size, --chapters,
// --audio, the menu options and -o.
#pragma once
#include <cstdint>
#include <string>

namespace kavelo::cli {

struct CliOptions;

// CD sizes in raw 2352-byte sectors, as the engine takes a CD's size.
constexpr int64_t kCdSectorBytes = 2352;
constexpr int64_t kCd74MinSectors = 74 * 60 * 75;
constexpr int64_t kCd80MinSectors = 80 * 60 * 75;
constexpr int64_t kCdMaxSectors = 100 * 60 * 75;

// The disc option of that name, or false when name is none of them.
bool isDiscOption(const std::string& name);
// Sets a disc option's value; returns an error text, empty on success.
std::string applyDiscValue(const std::string& name, const std::string& value, CliOptions& o);

// Bytes of a --disc-size value: dvd5, dvd9, 74min, 80min, or a count with an
// optional K, M or G suffix (powers of 1024); 0 when the value is not one of
// them. For a CD a bare count is sectors (see CliOptions::discSizeCount).
int64_t parseDiscSize(const std::string& value);

// Checks a disc command line once parsed; an error text, empty when valid.
std::string checkDiscOptions(const CliOptions& o);

// A DVD with menus: --menu, or two or more inputs without --no-menu.
bool wantsMenu(const CliOptions& o);

// The --help lines of the disc mode.
std::string discUsageText();

}  // namespace kavelo::cli
