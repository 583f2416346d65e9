// Names the stage of an MPEG job that is running. The engine restarts its
// percentage at each stage but names none, and the values alone cannot tell a
// video stage that codes a group of pictures again, or writes its maximum bit
// rate, from the next stage. The files the engine has open in this process can:
// the video stage writes the video elementary stream, the sound stage the
// audio one, and the stages after them only read the streams.
#pragma once
#include <string>

namespace kavelo::cli {

class StageProbe {
public:
    // The elementary stream files of the job, as filesWritten names them.
    StageProbe(const std::string& videoStream, const std::string& audioStream);

    // The stage that starts now, given the one before (empty at the first value):
    // "video", "sound" or "multiplex". Called on the thread that reports, at once.
    std::string stageStarting(const std::string& previous) const;

private:
    std::string video_, audio_;  // absolute paths
};

// Whether this process has path open for writing.
bool openForWriting(const std::string& absolutePath);

// path made absolute against the current folder, without resolving links.
std::string absolutePath(const std::string& path);

}  // namespace kavelo::cli
