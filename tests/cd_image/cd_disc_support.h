// Helpers of the CD image tests: kavelo-convert's disc mode, every sector
// checked, tracks extracted by bchunk and their pictures summed by ffmpeg.
#pragma once
#include <string>
#include <vector>

#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {

bool contains(const std::string& text, const std::string& part);
// kavelo-convert --quiet -y ARGS...
CommandResult makeDisc(const std::vector<std::string>& args);
// Fails the test for each unsound sector of a .bin; returns its sector count.
size_t checkAllSectors(const std::string& bin);
// The MPEG tracks of dir/NAME.cue as bchunk extracts them (raw sectors, which
// ffmpeg reads as a program stream), tracks 2 and on.
std::vector<std::string> extractTracks(const TempDir& dir, const std::string& name);
// The MD5 of every picture ffmpeg decodes from a file, in order.
std::vector<std::string> pictureSums(const std::string& file);

}  // namespace kavelo::test
