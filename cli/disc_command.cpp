#include "disc_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conversion.h"
#include "disc_options.h"
#include "errors.h"
#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"

namespace kavelo::cli {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string refusalBeforeStart(const CliOptions& o) {
    for (const std::string& input : o.inputs) {
        if (::access(input.c_str(), R_OK) != 0)
            return "cannot read '" + input + "': " + std::strerror(errno);
        if (input == o.output) return "'" + input + "' is both an input and the output";
    }
    if (exists(o.output) && !o.overwrite)
        return "'" + o.output + "' exists (use -y to write over it)";
    return {};
}

// The titles' files are made in a private folder beside the output, on the
// output's file system; the folder goes when the job is over.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& output) {
        const size_t slash = output.rfind('/');
        std::string pattern =
            (slash == std::string::npos ? std::string() : output.substr(0, slash + 1)) + "." +
            output.substr(slash + 1) + ".work-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~WorkFolder() {
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

MorvaneDiscJob discJob(const CliOptions& o, const std::vector<const char*>& inputs) {
    MorvaneDiscJob job{};
    job.kind = o.discKind;
    job.tvStandard = o.tvStandard;
    job.discBytes = o.discKind != kDiscDvd && o.discSizeCount ? o.discBytes * kCdSectorBytes
                                                               : o.discBytes;
    job.chapterMilliseconds = static_cast<int32_t>(std::llround(o.chapterMinutes * 60000));
    job.audio = o.discAudio;
    job.inputCount = static_cast<int32_t>(inputs.size());
    job.inputs = inputs.data();
    job.output = o.output.c_str();
    return job;
}

}  // namespace

int runDiscCommand(const CliOptions& options) {
    const std::string refusal = refusalBeforeStart(options);
    if (!refusal.empty()) {
        printError(refusal);
        return kExitUsage;
    }
    const WorkFolder work(options.output);
    if (work.path().empty()) {
        printError("cannot make a work folder beside '" + options.output +
                   "': " + std::strerror(errno));
        return kExitFailed;
    }
    installStopSignals();
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    MORVANE_SET_AUDIO_TRACK(options.audioTrack);
    std::vector<const char*> inputs;
    for (const std::string& input : options.inputs) inputs.push_back(input.c_str());
    MorvaneDiscJob job = discJob(options, inputs);
    job.workFolder = work.path().c_str();
    ProgressDisplay display = makeDisplay(options);
    jobMonitor().reset(false);
    // The stages ("title 1/2 video", ..., "authoring") reach the stage sink.
    if (!MORVANE_MAKE_DISC(&job, &JobMonitor::onProgress, nullptr, 0)) {
        engine->Release();
        show(display, jobMonitor().takeEvents(), true);
        printError("cannot make the disc");
        return kExitUsage;
    }
    const JobEnd end = followToRelease(*engine, display, options.quiet);
    return exitStatus(end, options, options.output);
}

}  // namespace kavelo::cli
