/*
 * Turns the parsed options into one disc job and follows it to its end. The inputs and the output
 * are checked first, so a refusal costs no engine start. The job structure borrows its texts from
 * the options, and its progress comes back through the process-wide job monitor, which has to be
 * reset before the job starts. Following the job also releases the engine; only then is the
 * outcome put into words and an exit status.
 */
#include "disc_command.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "conversion.h"
#include "disc_options.h"
#include "errors.h"
#include "interrupt.h"
#include "job_monitor.h"
#include "morvane.h"
#include "output_files.h"

namespace kavelo::cli {
namespace {

// A DVD whose OUTPUT does not end in ".iso" is a folder.
bool wantsFolder(const CliOptions& o) {
    if (o.discKind != kDiscDvd) return false;
    if (o.output.size() < 4) return true;
    std::string end = o.output.substr(o.output.size() - 4);
    // "film.ISO" counts as an image too. The cast matters because tolower is undefined for a
    // negative char.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end != ".iso";
}

// The inputs and the output as a single conversion checks them; the engine
// then checks every other name the disc takes (.bin, split parts, VIDEO_TS).
OutputRefusal refusalBeforeStart(const CliOptions& o) {
    for (const std::string& input : o.inputs)
        if (std::string refusal = checkInput(input); !refusal.empty()) return {refusal, kExitUsage};
    // A folder is checked once on its own, an image file against each input in turn.
    if (wantsFolder(o)) return checkFolderOutput(o.output, o.overwrite);
    for (const std::string& input : o.inputs)
        if (OutputRefusal refusal = checkOutput(input, o.output, o.overwrite);
            !refusal.reason.empty())
            return refusal;
    return {};
}

// The job holds bare pointers into o and inputs, so both must stay unchanged until the worker
// thread has ended.
MorvaneDiscJob discJob(const CliOptions& o, const std::vector<const char*>& inputs) {
    MorvaneDiscJob job{};
    job.kind = o.discKind;
    job.tvStandard = o.tvStandard;
    // A bare count for a CD is still in sectors here: 333000 becomes 333000 * 2352 = 783216000
    // bytes, the same as 74min, which parseDiscSize already gave in bytes.
    job.discBytes =
        o.discKind != kDiscDvd && o.discSizeCount ? o.discBytes * kCdSectorBytes : o.discBytes;
    // 0.5 minutes gives 30000. The longest interval allowed, 999 minutes, gives 59940000 and fits
    // 32 bits.
    job.chapterMilliseconds = static_cast<int32_t>(std::llround(o.chapterMinutes * 60000));
    job.audio = o.discAudio;
    job.inputCount = static_cast<int32_t>(inputs.size());
    job.inputs = inputs.data();
    job.output = o.output.c_str();
    job.menu = wantsMenu(o) ? 1 : 0;
    if (!o.discTitle.empty()) job.discTitle = o.discTitle.c_str();
    if (!o.menuBackground.empty()) job.menuBackground = o.menuBackground.c_str();
    return job;
}

// "a.cue" or, for a film over several CDs, "a-1.cue, a-2.cue".
std::string outputsWritten(const std::string& output) {
    std::string names;
    for (const std::string& name : jobMonitor().outputsPlaced())
        names += (names.empty() ? "" : ", ") + name;
    return names.empty() ? output : names;
}

}  // namespace

int runDiscCommand(const CliOptions& options) {
    const OutputRefusal refusal = refusalBeforeStart(options);
    if (!refusal.reason.empty()) {
        printError(refusal.reason);
        return refusal.exitStatus;
    }
    installStopSignals();
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    MORVANE_SET_AUDIO_TRACK(options.audioTrack);
    std::vector<const char*> inputs;
    for (const std::string& input : options.inputs) inputs.push_back(input.c_str());
    const MorvaneDiscJob job = discJob(options, inputs);
    ProgressDisplay display = makeDisplay(options);
    // With false a -1 does not end the job, so the end is a 100 or the exit of the worker thread.
    jobMonitor().reset(false);
    // The stages ("title 1/2 video", ..., "authoring") reach the stage sink.
    if (!MORVANE_MAKE_DISC(&job, &JobMonitor::onProgress, nullptr, 0)) {
        engine->Release();
        show(display, jobMonitor().takeEvents(), true);
        printError("cannot make the disc");
        return kExitUsage;
    }
    const JobEnd end = followToRelease(*engine, display, options.quiet);
    return exitStatus(end, options, outputsWritten(options.output));
}

}  // namespace kavelo::cli
