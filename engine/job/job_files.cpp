#include "job/job_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "pipeline/file_checks.h"
#include "pipeline/temp_output.h"

namespace morvane {
namespace {

using kavelo::pipeline::TempOutput;

// What a run made: touched on the worker thread only.
struct JobFiles {
    TempOutput program, video, audio;
    std::string videoName, audioName;  // where kept streams go
};

JobFiles& jobFiles() {
    static JobFiles* files = new JobFiles;  // never freed: see JobState
    return *files;
}

// base with the extension of its file name replaced; a "." in a folder name
// does not count.
std::string withExtension(const std::string& base, const char* extension) {
    const size_t dot = base.rfind('.');
    const size_t slash = base.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? base.substr(0, dot) : base) + extension;
}

bool begin(TempOutput& file, const std::string& target, char (&name)[kWorkingPathBytes]) {
    if (!file.create(target, true)) {
        postMessage("Unable to create a file beside %s: %s.", target.c_str(),
                    systemReason(file.error()).c_str());
        return false;
    }
    if (file.path().size() >= sizeof name) {
        postMessage("The name %s is too long.", target.c_str());
        file.discard();
        return false;
    }
    std::snprintf(name, sizeof name, "%s", file.path().c_str());
    announceFile(file.path().c_str());
    return true;
}

// A kept stream takes its usual name where that is free; otherwise it keeps
// its unique one, and the run says so.
void keepStream(TempOutput& stream, const std::string& usualName) {
    if (stream.path().empty()) return;
    const std::string unique = stream.path();
    if (stream.commit(false)) return;
    postMessage("%s exists; the stream is kept as %s.", usualName.c_str(), unique.c_str());
    stream.keep();
}

void discardAll(JobFiles& files) {
    files.program.discard();
    files.video.discard();
    files.audio.discard();
}

}  // namespace

bool beginJobFiles(EncodingRun& run) {
    JobFiles& files = jobFiles();
    discardAll(files);
    const std::string program = run.programFileName;
    run.programFileName[0] = run.videoStreamFileName[0] = run.audioStreamFileName[0] = '\0';
    run.secondAudioStreamFileName[0] = '\0';
    // Before any stage works: an output that can never take the program.
    if (const std::string problem = kavelo::pipeline::outputProblem(program); !problem.empty()) {
        postMessage("Cannot write %s: %s.", program.c_str(), problem.c_str());
        return false;
    }
    files.videoName = withExtension(program, run.params.videoType < 2 ? ".m1v" : ".m2v");
    files.audioName = withExtension(program, ".mp2");
    const bool ok =
        begin(files.program, program, run.programFileName) &&
        (!run.videoPresent || begin(files.video, files.videoName, run.videoStreamFileName)) &&
        (!run.audioPresent || begin(files.audio, files.audioName, run.audioStreamFileName));
    if (!ok) discardAll(files);
    return ok;
}

bool finishJobFiles(EncodingRun& run, bool success) {
    JobFiles& files = jobFiles();
    const SettingsRecord& p = run.params;
    bool ok = success;
    // A lone elementary stream is the program itself.
    if (ok && !p.multiplexVideo && !p.multiplexAudio) {
        TempOutput& lone = p.doVideo ? files.video : files.audio;
        ok = std::rename(lone.path().c_str(), files.program.path().c_str()) == 0;
        if (ok) lone.keep();
    }
    if (ok && !files.program.commit(kavelo::pipeline::outputPolicy().replace)) {
        const int error = files.program.error();
        postMessage("Unable to write %s: %s.", files.program.target().c_str(),
                    error == EEXIST ? "it appeared during the conversion and is kept"
                                    : systemReason(error).c_str());
        ok = false;
    }
    if (ok && p.keepVideoStream) keepStream(files.video, files.videoName);
    if (ok && p.keepAudioStream) keepStream(files.audio, files.audioName);
    discardAll(files);
    return ok;
}

}  // namespace morvane
