// The files a conversion writes, named as the engine names them, and the
// checks made on them before anything runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::cli {

// path with everything from the last "." of its file name removed, followed by
// extension; a "." in a folder name does not count.
std::string replaceExtension(const std::string& path, const std::string& extension);

// The engine's default OUTPUT for an input: the input without its extension + ".mpg".
std::string defaultOutputName(const std::string& input);

// OUTPUT first, then the video and audio elementary streams written next to it.
std::vector<std::string> filesWritten(const std::string& output, int32_t presetType);

// An error text when INPUT or OUTPUT is longer than the engine's name buffers
// hold (the engine would refuse the job); empty otherwise.
std::string checkNameLengths(const std::string& input, const std::string& output);

// An error text when a file to be written is the input itself, or already
// exists and overwriting was not asked for; empty when the conversion may start.
std::string checkFilesWritten(const std::string& input, const std::vector<std::string>& files,
                              bool overwrite);

}  // namespace kavelo::cli
