#include "disc_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "conversion.h"
#include "disc_options.h"
#include "errors.h"
#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"

namespace kavelo::cli {
namespace {

// The stage the engine named last; the monitor asks for it when a stage starts.
struct StageName {
    std::mutex mutex;
    std::string text;
};

StageName& stageName() {
    static StageName* name = new StageName;  // the worker may outlive main
    return *name;
}

void onStage(int32_t title, int32_t titleCount, const char* stage, int32_t) {
    std::string text = stage ? stage : "";
    if (title > 0) {
        text = "title " + std::to_string(title) + "/" + std::to_string(titleCount) + " " + text;
    }
    std::lock_guard lock(stageName().mutex);
    stageName().text = text;
}

std::string currentStage(const std::string&) {
    std::lock_guard lock(stageName().mutex);
    return stageName().text;
}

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

// The titles' files are made in a private folder beside the output, so that a
// second Ctrl-C knows what to remove; the folder goes when the job is over.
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

// What the job may leave after a second Ctrl-C, files before their folders:
// the titles' files, the work folder, and the output if it is new.
std::vector<std::string> partialPaths(const CliOptions& o, const std::string& work) {
    std::vector<std::string> paths;
    for (size_t i = 1; i <= o.inputs.size(); ++i) {
        char title[16];
        std::snprintf(title, sizeof title, "/title%02zu", i);
        for (const char* extension : {".mpg", ".m2v", ".m1v", ".mp2"})
            paths.push_back(work + title + extension);
    }
    paths.push_back(work);
    if (exists(o.output)) return paths;
    const std::string videoTs = o.output + "/VIDEO_TS/";
    if (o.discKind == kDiscDvd) {
        for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP"})
            paths.push_back(videoTs + name);
        for (int n = 1; n <= 9; ++n)
            paths.push_back(videoTs + "VTS_01_" + std::to_string(n) + ".VOB");
        paths.push_back(videoTs);
        paths.push_back(o.output + "/AUDIO_TS");
    }
    paths.push_back(o.output);
    return paths;
}

MorvaneDiscJob discJob(const CliOptions& o, const std::vector<const char*>& inputs) {
    MorvaneDiscJob job{};
    job.kind = o.discKind;
    job.tvStandard = o.tvStandard;
    job.discBytes = o.discKind != kDiscDvd && o.discSizeCount ? o.discBytes * kCdSectorBytes
                                                               : o.discBytes;
    job.chapterMinutes = o.chapterMinutes;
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
    removeOnSecondInterrupt(partialPaths(options, work.path()));
    installInterruptHandler();
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    std::vector<const char*> inputs;
    for (const std::string& input : options.inputs) inputs.push_back(input.c_str());
    MorvaneDiscJob job = discJob(options, inputs);
    job.workFolder = work.path().c_str();
    ProgressDisplay display = makeDisplay(options);
    jobMonitor().reset(false, currentStage);
    if (!MORVANE_MAKE_DISC(&job, &JobMonitor::onProgress, &onStage, 0)) {
        engine->Release();
        show(display, jobMonitor().takeEvents(), true);
        printError("cannot make the disc");
        return kExitUsage;
    }
    const JobEnd end = followToRelease(*engine, display, options.quiet);
    if (end.outcome == JobOutcome::Succeeded) disarmRemoval();
    return exitStatus(end, options, options.output);
}

}  // namespace kavelo::cli
