// Clips, discs and lsdvd's listing for the DVD disc tests.
#pragma once
#include <string>
#include <vector>

#include "run_command.h"

namespace kavelo::test {

// An MJPEG AVI of ffmpeg's test picture with a tone (48 kHz stereo PCM).
bool makeClip(const std::string& path, double seconds, const std::string& size,
              const std::string& rate, int tone);
// kavelo-convert --quiet --disc dvd OPTIONS -o OUTPUT INPUTS.
CommandResult makeDisc(const std::vector<std::string>& options, const std::string& output,
                       const std::vector<std::string>& inputs);

struct Title {
    double seconds;
    int chapters;
};
// lsdvd -x: the titles with their lengths and chapter counts.
std::vector<Title> listTitles(const std::string& disc);

}  // namespace kavelo::test
