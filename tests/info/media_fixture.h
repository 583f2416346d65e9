// Helpers of the information tests: media files made by ffmpeg, facts read by
// ffprobe, and report texts shown with their control characters.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace kavelo::test {

// Makes dir/name with ffmpeg from the arguments before the output name; "" on failure.
std::string makeMedia(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& args);

// What ffprobe reports of a file's first video and audio streams and of the
// container, in one run: value("video", "width"), value("format", "duration");
// "" when absent.
class ProbedFacts {
public:
    explicit ProbedFacts(const std::string& path);
    std::string value(const std::string& kind, const std::string& key) const;

private:
    std::map<std::string, std::string> values_;
};

// "a/b" or "a" as a number; 0 when it cannot be read.
double ratio(const std::string& text);

// The text with \r, \t and \n spelled out, for failure messages.
std::string spelled(const std::string& text);

// Frame n of path decoded by ffmpeg and scaled to width x height, top-down BGR0.
std::vector<uint8_t> ffmpegScaledFrame(const TempDir& dir, const std::string& path, int n,
                                       int width, int height);

}  // namespace kavelo::test
