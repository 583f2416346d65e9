#include "disc/disc_job.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/frame_timing.h"
#include "base/progress.h"
#include "container_source/container_source.h"
#include "disc/cd_authoring.h"
#include "disc/disc_fit.h"
#include "disc/disc_outputs.h"
#include "disc/disc_progress.h"
#include "disc/dvd_authoring.h"
#include "job/audio_beside_video.h"
#include "job/conversion_job.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "job/stages.h"
#include "pipeline/file_checks.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct DiscJobState {
    DiscRequest request;
    DvdPlan plan;
    std::vector<DiscTitle> titles;
    DiscFiles files;         // the work folder: what the job writes until all is in place
    std::string workFolder;  // the titles' program files and streams, removed at the end
    StageSet stages;         // the stages the titles run, each named to the disc callback first
    int32_t title = 0;       // 1-based, while a title runs
};

DiscJobState& discJob() {
    static DiscJobState* state = new DiscJobState;  // never freed: see JobState
    return *state;
}

int32_t presetType(DiscKind kind) {
    switch (kind) {
        case DiscKind::VideoCd:
            return kVideoCd;
        case DiscKind::SuperVcd:
            return kSuperVcd;
        case DiscKind::Dvd:
            break;
    }
    return kDvd;
}

bool announcedVideo() {
    announceDiscStage(discJob().title, "video");
    return discJob().stages.video();
}
bool announcedAudio() {
    announceDiscStage(discJob().title, "sound");
    return discJob().stages.audio();
}
bool announcedMultiplex(int32_t video, int32_t audio) {
    announceDiscStage(discJob().title, "multiplex");
    return discJob().stages.multiplex(video, audio);
}

// A title's calls: its stages' values go on; its final call is the disc's.
bool forwardTitleProgress(int32_t percent, int32_t) {
    if (percent < 0 || percent > 99) return !discProgress().cancelled;
    return reportDiscProgress(percent);
}

// A title's settings: the kind's preset, then the DVD fit's rate and
// matrices or the CD's disc mode. False (message posted) on failure.
bool applyTitleSettings(const DiscJobState& job, size_t index, const FitTitle& fit) {
    const DiscRequest& r = job.request;
    SettingsRecord& settings = jobState().settings;
    applyPreset(settings, presetType(r.kind), r.tvStandard, jobState().stereo);
    if (r.kind != DiscKind::Dvd) {
        prepareCdTitle(settings, r);
        return true;
    }
    prepareDvdTitle(settings, r, fit.rate, job.titles[index].seconds);
    const std::string failure = scaleQuantisation(settings, job.workFolder, fit);
    if (failure.empty()) return true;
    postMessage("Cannot write the quantiser matrices of a title: %s.", failure.c_str());
    return false;
}

std::string titleProgram(const DiscJobState& job, size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/title%02zu.mpg", index + 1);
    return job.workFolder + name;
}

bool codeTitle(DiscJobState& job, size_t i, const FitTitle& fit) {
    job.title = static_cast<int32_t>(i + 1);
    // The run's own announcements name the title: "title 1/2 video".
    setStageLabel("title " + std::to_string(job.title) + "/" +
                  std::to_string(job.request.inputs.size()) + " ");
    if (!applyTitleSettings(job, i, fit)) return false;
    const std::string program = titleProgram(job, i);
    job.titles[i].program = program;
    return convertOnThisThread(job.request.inputs[i].c_str(), program.c_str(),
                               &forwardTitleProgress, 0) == kRunSucceeded &&
           !discProgress().cancelled;
}

bool runTitles(DiscJobState& job) {
    StageSet& current = stageSet();
    job.stages = current;
    current.video = announcedVideo;
    current.audio = announcedAudio;
    current.multiplex = announcedMultiplex;
    const CodeTitle code = [&job](size_t i, const FitTitle& fit) { return codeTitle(job, i, fit); };
    bool ok = true;
    if (job.request.kind == DiscKind::Dvd)
        ok = codeDvdToFit(job.request, job.plan, job.titles, code);
    for (size_t i = 0; ok && job.request.kind != DiscKind::Dvd && i < job.titles.size(); ++i)
        ok = code(i, FitTitle{});
    setStageLabel({});
    current = job.stages;
    return ok;
}

bool author(DiscJobState& job) {
    announceStage(kStageAuthoring);
    announceDiscStage(0, "authoring");
    if (!reportDiscProgress(0)) return false;
    return job.request.kind == DiscKind::Dvd ? authorDvd(job.request, job.titles, job.files)
                                             : authorCdImage(job.request, job.titles, job.files);
}

// The work folder goes with all in it; a host's own folder is only emptied.
void removeWorkFiles(DiscJobState& job) {
    job.files.discard();
    if (job.request.workFolder.empty()) return;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(job.workFolder, error))
        fs::remove(entry.path(), error);
}

void discWorker() {
    DiscJobState& job = discJob();
    setMessagePathAlias(job.workFolder, job.request.output);
    // A stop heard up to the last moment leaves every output as it was.
    const bool ok = runTitles(job) && author(job) && reportDiscProgress(99) &&
                    job.files.commit(kavelo::pipeline::outputPolicy().replace);
    setMessagePathAlias({}, {});
    removeWorkFiles(job);
    setAudioCoder(nullptr);
    DiscProgress& p = discProgress();
    if (p.progress && (ok || !p.cancelled)) p.progress(ok ? 100 : -1, p.userValue);
    jobState().control.jobRunning = false;
    releaseWorker();
}

// Durations of the inputs at the disc's picture rate; false (message posted)
// when the MPEG job would refuse one.
bool measureTitles(DiscJobState& job) {
    job.titles.clear();
    for (const std::string& input : job.request.inputs) {
        if (!analyseInput(input.c_str()) || !inputAnalysis().videoUsable) {
            postMessage("Cannot make a title of %s: it needs a readable file with decodable video.",
                        input.c_str());
            return false;
        }
        // The sound track asked for goes on every title: one without it is refused.
        if (const int32_t track = missingAudioTrack()) {
            postMessage("Cannot make a title of %s: it has no sound track %d.", input.c_str(),
                        track);
            return false;
        }
        SettingsRecord& s = jobState().settings;
        applyPreset(s, presetType(job.request.kind), job.request.tvStandard, jobState().stereo);
        timeOutputFrames(s);
        DiscTitle title;
        title.input = input;
        title.seconds = outputSeconds(outputFrameCount());
        job.titles.push_back(title);
    }
    return true;
}

// A DVD's rate from the titles' durations, refused when it would be too low;
// a CD refused when too small for a track. `bytes`: the disc's expected
// size, and its longest title's share.
bool planDisc(DiscJobState& job, DiscBytes& bytes) {
    std::vector<double> seconds;
    double total = 0, longest = 0;
    for (const DiscTitle& t : job.titles) {
        seconds.push_back(t.seconds);
        total += t.seconds;
        longest = std::max(longest, t.seconds);
    }
    const bool ok = job.request.kind == DiscKind::Dvd
                        ? (job.plan = planDvd(job.request, seconds)).fits
                        : cdHoldsATrack(job.request, jobState().settings);
    bytes.disc = job.request.kind == DiscKind::Dvd ? job.plan.discBytes
                                                   : cdTitleBytes(jobState().settings, total);
    bytes.longestTitle = total > 0 ? bytes.disc * longest / total : 0;
    if (!job.plan.fits) postLongestThatFits(job.plan.longestSeconds);
    return ok;
}

// The job's work folder beside the output (on its file system); the titles
// go into the caller's folder when it gave one.
bool makeWorkFolder(DiscJobState& job) {
    if (!job.files.open(job.request.output)) return false;
    job.workFolder = job.request.workFolder.empty() ? job.files.folder() : job.request.workFolder;
    return true;
}

bool startWorker() {
    jobState().control.jobRunning = true;
    try {
        std::thread(discWorker).detach();
    } catch (...) {
        jobState().control.jobRunning = false;
        return false;
    }
    return true;
}

bool validRequest(const DiscRequest& r) {
    if (r.inputs.empty() || r.output.empty()) return false;
    if (r.kind == DiscKind::Dvd && r.inputs.size() > kMostDvdTitles) {
        postMessage("A DVD holds at most %zu titles.", kMostDvdTitles);
        return false;
    }
    if (r.kind != DiscKind::Dvd && r.audio != DiscAudio::Default) {
        postMessage("A VideoCD or SuperVCD carries MPEG audio only.");
        return false;
    }
    return !r.menu || checkMenuBackground(r.menuBackground);
}

}  // namespace

bool startDiscJob(const DiscRequest& request, MorvaneProgressCallback progress,
                  MorvaneDiscStageCallback stage, int32_t userValue) {
    if (!validRequest(request)) return false;
    if (!claimWorker()) {
        postMessage("Another conversion is running.");
        return false;
    }
    DiscJobState& job = discJob();
    try {
        job = DiscJobState{};
        job.request = request;
        job.request.output = discOutputPath(request.output);
        discProgress() =
            DiscProgress{progress, stage, userValue, static_cast<int32_t>(request.inputs.size())};
        DiscBytes bytes;
        if (checkDiscOutputs(job.request, kavelo::pipeline::outputPolicy().replace) &&
            measureTitles(job) && planDisc(job, bytes) && makeWorkFolder(job) &&
            enoughFreeSpace(job.request, job.workFolder, bytes) && startWorker())
            return true;
    } catch (const std::exception&) {
        postMessage("Not enough memory to plan the disc.");
    }
    removeWorkFiles(job);
    releaseWorker();
    return false;
}

}  // namespace morvane
