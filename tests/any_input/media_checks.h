// Fixtures made with ffmpeg and checks of our MPEG output with ffmpeg,
// ffprobe, dvdauthor and vcdimager as independent decoders and validators.
#pragma once
#include <string>
#include <vector>

#include "run_command.h"

namespace kavelo::test {

// ffmpeg -v error -y ARGS...; false (with the output in *why) when it fails.
bool makeClip(const std::vector<std::string>& args, std::string* why);

// kavelo-convert --preset preset --tv tv -y [extra...] input output
CommandResult convertFile(const std::string& input, const std::string& output,
                          const std::string& preset, const std::string& tv,
                          const std::vector<std::string>& extra = {});

// One stream entry of ffprobe (e.g. "v", "stream=display_aspect_ratio"), first line.
std::string probeEntry(const std::string& file, const char* stream, const char* entry);
int countVideoFrames(const std::string& file);

// The field order ffmpeg's idet filter finds most often: "tt", "bb" or "progressive".
std::string idetVerdict(const std::string& file);

// dvdauthor (preset dvd) or vcdimager (vcd, svcd) accepts the program; the tool's words in *why.
bool discToolAccepts(const std::string& preset, const std::string& file,
                     const std::string& folder, std::string* why);

// Time (s) of the brightest picture, and of the first sound after silence.
double flashTime(const std::string& file);
double burstTime(const std::string& file);

// The picture n of a file as RGB24 bytes, decoded by ffmpeg with the BT.601 matrix.
std::vector<unsigned char> decodePicture(const std::string& file, int n, int width, int height,
                                         const std::string& folder);

}  // namespace kavelo::test
