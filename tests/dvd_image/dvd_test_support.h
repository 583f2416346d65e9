// Clips, discs and lsdvd's listing for the DVD disc tests.
#pragma once
#include <string>
#include <vector>

#include "run_command.h"

namespace kavelo::test {

// An MJPEG AVI of ffmpeg's test picture with a tone (48 kHz stereo PCM);
// filter: lavfi filters on the picture (e.g. noise).
bool makeClip(const std::string& path, double seconds, const std::string& size,
              const std::string& rate, int tone, const std::string& filter = "");
// kavelo-convert --quiet --disc dvd OPTIONS -o OUTPUT INPUTS.
CommandResult makeDisc(const std::vector<std::string>& options, const std::string& output,
                       const std::vector<std::string>& inputs);

struct Title {
    double seconds;
    int chapters;
    int titleSet, numberInSet;
};
// lsdvd -x: the titles with their lengths, chapter counts and title sets.
std::vector<Title> listTitles(const std::string& disc);
// mpv (libdvdnav, null outputs) plays `frames` pictures of title n (from 1).
CommandResult playTitle(const std::string& disc, size_t n, int frames);

}  // namespace kavelo::test
