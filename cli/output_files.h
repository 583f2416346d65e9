// The output of a conversion: its default name and the checks made on it and
// on the input before anything runs. The engine writes everything under
// temporary names of its own and announces them; kavelo-convert never builds
// the engine's names itself.
#pragma once
#include <cstdint>
#include <string>

namespace kavelo::cli {

// path with everything from the last "." of its file name removed, followed by
// extension; a "." in a folder name does not count.
std::string replaceExtension(const std::string& path, const std::string& extension);

// The default OUTPUT for an input: the input without its extension + ".mpg",
// or + ".avi" for the AVI presets.
std::string defaultOutputName(const std::string& input, int32_t presetType);

// An error text when INPUT or OUTPUT is longer than the engine's name buffers
// for the preset hold (the engine would refuse the job); empty otherwise.
std::string checkNameLengths(const std::string& input, const std::string& output,
                             int32_t presetType);

// Why INPUT cannot be converted before the engine sees it: it cannot be read,
// or it is not a regular file (a FIFO or device would block); empty otherwise.
std::string checkInput(const std::string& input);

// Why OUTPUT may not be written, with the exit status that goes with it: the
// input itself or an existing file without overwrite (a usage error), or a
// file that cannot be written (a folder, read-only, a folder closed to us: the
// conversion fails). Empty reason when the conversion may start.
struct OutputRefusal {
    std::string reason;
    int exitStatus = 0;
};
OutputRefusal checkOutput(const std::string& input, const std::string& output, bool overwrite);
// The same for a DVD folder: a file there cannot become one, and an existing
// folder (whose VIDEO_TS the disc replaces) needs overwrite.
OutputRefusal checkFolderOutput(const std::string& output, bool overwrite);

}  // namespace kavelo::cli
