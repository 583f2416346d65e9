// The files a conversion writes, named as the engine names them, the checks
// made on them before anything runs, and the removal of what a job that did
// not succeed left behind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::cli {

// path with everything from the last "." of its file name removed, followed by
// extension; a "." in a folder name does not count.
std::string replaceExtension(const std::string& path, const std::string& extension);

// The default OUTPUT for an input: the input without its extension + ".mpg",
// or + ".avi" for the AVI presets.
std::string defaultOutputName(const std::string& input, int32_t presetType);

// OUTPUT first, then (MPEG presets) the video and audio elementary streams
// written next to it.
std::vector<std::string> filesWritten(const std::string& output, int32_t presetType);

// An error text when INPUT or OUTPUT is longer than the engine's name buffers
// for the preset hold (the engine would refuse the job); empty otherwise.
std::string checkNameLengths(const std::string& input, const std::string& output,
                             int32_t presetType);

// An error text when a file to be written is the input itself, or already
// exists and overwriting was not asked for; empty when the conversion may start.
std::string checkFilesWritten(const std::string& input, const std::vector<std::string>& files,
                              bool overwrite);

// The files of a job that did not exist when it started: after a failure or a
// cancellation they hold nothing the user had, only a half-made result.
class PartialFiles {
public:
    // files as filesWritten gives them; keepStreams spares the elementary streams.
    PartialFiles(const std::vector<std::string>& files, bool keepStreams);
    const std::vector<std::string>& paths() const { return paths_; }
    // Removes those that exist now.
    void remove() const;

private:
    std::vector<std::string> paths_;
};

}  // namespace kavelo::cli
