// Runs outside programs (ffmpeg, ffprobe, mpg123, vcdimager, dvdauthor) as
// independent decoders, validators and fixture makers.
#pragma once
#include <string>
#include <vector>

#include "clip_maker.h"

namespace kavelo::test {

struct CommandResult {
    int exitCode = -1;  // -1 when it could not run or was killed by a signal
    std::string output;  // stdout and stderr together
};

// Runs argv without a shell; output is captured.
CommandResult runCommand(const std::vector<std::string>& argv);
// Writes a generated clip with ffmpeg.
CommandResult makeClipFile(const clips::Clip& clip, const std::string& path);
bool haveProgram(const std::string& name);
// The program folder (build/bin), from KAVELO_BIN_DIR.
std::string binDir();

}  // namespace kavelo::test
