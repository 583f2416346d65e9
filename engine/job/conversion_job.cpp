#include "job/conversion_job.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/picture_plan.h"
#include "base/progress.h"
#include "job/avi_source.h"
#include "job/encoding_run.h"
#include "job/input_analysis.h"
#include "job/job_source.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "job/stages.h"
#include "video/kernels.h"

namespace morvane {
namespace {

constexpr int32_t kShutdownWaitMs = 2000;

struct OutputNameState {
    bool tooLong = false;  // SetOutputFile got a name the buffers cannot hold
};

OutputNameState& outputNameState() {
    static OutputNameState state;
    return state;
}

void fillJobInfo(JobState& job, const InputAnalysis& a) {
    JobInfo& info = job.jobInfo;
    info = JobInfo{};
    RunRecord& record = job.runRecord;
    record.firstFrame = 0;
    record.lastFrame = -1;
    if (a.videoUsable) {
        const int32_t outputFrames = outputFrameCount();
        const SettingsRecord& p = job.settings;
        const PicturePlan plan =
            planPicture(p.videoType, p.frameRateCode == 3, a.width, a.height, a.displayAspect);
        info.fieldOrder = fieldOrderFor(plan, p);
        jobSource().setPicturePlan(plan, a.interlaced && info.fieldOrder == kFieldsProgressive);
        info.videoPresent = 1;
        info.frameWidth = plan.width;
        info.frameHeight = plan.height;
        info.wideScreen = plan.wideScreen ? 1 : 0;
        record.lastFrame = outputFrames - 1;
    } else if (a.audioUsable) {
        record.lastFrame = a.soundFrames - 1;  // without video the job lasts as long as the sound
    }
    if (a.audioUsable) {
        info.sampleRate = a.resampleRate ? a.resampleRate : a.upsamplingRatio * a.sourceSampleRate;
        info.stereo = a.channels == 2 ? 1 : 0;
        info.bitsPerSample = a.bitsPerSample == 8 ? 16 : a.bitsPerSample;
        info.audioPresent = 1;
    }
}

// A picture the preset's headers cannot hold is refused before any work.
bool pictureFitsPreset(const JobState& job) {
    const JobInfo& info = job.jobInfo;
    std::string why;
    if (!info.videoPresent || !job.settings.encodeVideo ||
        checkPictureSize(job.settings, info.frameWidth & ~1, info.frameHeight & ~1, &why))
        return true;
    postMessage("The video settings do not suit this input: %s.", why.c_str());
    return false;
}

void setOutputFileName(const char* path) {
    InputAnalysis& a = inputAnalysis();
    const size_t length = std::strlen(path);
    // The run record holds 256 bytes; a longer name is refused at start, never cut.
    outputNameState().tooLong = length >= sizeof(RunRecord::outputName);
    if (outputNameState().tooLong) return;
    std::memcpy(a.outputName, path, length + 1);
}

void finishJob(JobState& job, int32_t result) {
    job.control.jobRunning = false;
    jobSource().releaseAudio();
    stageSet().closeSource();
    if (ProgressCallback callback = job.control.callback) {
        if (result == kRunSucceeded)
            callback(100, job.control.userValue);
        else if (!encodingRun().cancelRequested)
            callback(-1, job.control.userValue);
    }
}

// The job's run on the calling thread, from the sound check to the final call.
int32_t runPreparedJob(JobState& job) {
    const InputAnalysis& a = inputAnalysis();
    // Sound the file has but the job cannot use is worth a word: the output is silent.
    if (a.audioProblem[0] && job.jobInfo.videoPresent)
        postMessage("No usable audio: %s, the output has no sound", a.audioProblem);
    if (!job.jobInfo.videoPresent && job.jobInfo.audioPresent) postMessage("No video: sound only");
    double seconds = 0, promised = 0;
    if (job.jobInfo.videoPresent && endsShort(&seconds, &promised))
        postMessage("Warning: the file ends at %.1f s of its %.1f s", seconds, promised);
    jobSource().initAudio();
    jobSource().resetAudio();
    const int32_t result = runEncoding(&job.callbackTable, &job.runRecord);
    finishJob(job, result);
    return result;
}

void workerMain() {
    JobState& job = jobState();
    runPreparedJob(job);
    // The audio buffers belong to the analysis, which stays valid for another
    // StartConversion; they are freed with the next analysis or at shutdown.
    std::lock_guard<std::mutex> lock(job.control.mutex);
    job.control.workerAlive = false;
    job.control.workerEnded.notify_all();
}

// Everything of a start but the worker thread; false when the job cannot start.
bool prepareJob(JobState& job, unsigned long previewWindow, ProgressCallback callback,
                int32_t userValue) {
    const InputAnalysis& a = inputAnalysis();
    if (!a.analysed || outputNameState().tooLong) return false;
    if (std::strlen(a.outputName) >= sizeof job.runRecord.outputName) return false;
    job.control.callback = callback;
    job.control.userValue = userValue;
    job.control.previewWindow = previewWindow;
    setProgressTarget(callback, userValue);
    jobSource().setPreviewWindow(previewWindow);
    if (!stageSet().openSource()) return false;
    timeOutputFrames(job.settings);  // the sound is read a picture's worth at a time
    planAudio(job.settings.videoType);
    fillJobInfo(job, a);
    if (!pictureFitsPreset(job)) return false;
    std::snprintf(job.runRecord.outputName, sizeof job.runRecord.outputName, "%s", a.outputName);
    job.runRecord.muxOption = 0;
    job.runRecord.callbackContext = 0;
    job.runRecord.jobInfo = job.jobInfo;
    job.control.jobRunning = true;
    return true;
}

}  // namespace

bool waitForWorker(int32_t timeoutMs) {
    JobControl& control = jobState().control;
    std::unique_lock<std::mutex> lock(control.mutex);
    return control.workerEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [&] { return !control.workerAlive.load(); });
}

void engineInitialise() {
    JobState& job = jobState();
    // A second engine object shares the state; never reset it under a live job.
    if (job.control.workerAlive) return;
    InputAnalysis& a = inputAnalysis();
    freeAudioBuffers();
    a = InputAnalysis{};
    outputNameState() = OutputNameState{};
    job.control.callback = nullptr;
    job.control.userValue = 0;
    job.control.previewWindow = 0;
    job.control.jobRunning = false;
    job.callbackTable = SourceCallTable{getJobVideoFrame, readJobAudio, alwaysZero};
    initKernelVariant();
    EncodingRun& run = encodingRun();
    run.videoStreamFileName[0] = run.audioStreamFileName[0] = run.secondAudioStreamFileName[0] = 0;
    std::snprintf(run.programExtension, sizeof run.programExtension, ".mpg");
    run.stereo = 1;
    job.stereo = 1;
    run.horizontalSize = run.verticalSize = 0;
    applyPreset(job.settings, kMpeg1, 1, job.stereo);
}

void engineShutdown() {
    JobState& job = jobState();
    if (job.control.jobRunning) requestCancellation();
    // POSIX has no safe thread kill: a worker still running after the wait
    // keeps running on state that is never freed, and owns what it uses.
    if (!waitForWorker(kShutdownWaitMs)) return;
    releaseSourceBuffers();
    freeAudioBuffers();
    stageSet().closeSource();
}

bool setInputFile(const char* path) {
    if (!path || jobState().control.workerAlive) return false;
    outputNameState().tooLong = false;
    return analyseInput(path);
}

void setOutputFile(const char* path) {
    if (!path || jobState().control.workerAlive) return;
    setOutputFileName(path);
}

void selectPreset(int32_t type, int32_t tvStandard) {
    if (jobState().control.workerAlive) return;
    applyPreset(jobState().settings, type, tvStandard, jobState().stereo);
}

bool startConversion(unsigned long previewWindow, ProgressCallback callback, int32_t userValue) {
    JobState& job = jobState();
    if (job.control.workerAlive || !prepareJob(job, previewWindow, callback, userValue))
        return false;
    job.control.workerAlive = true;
    try {
        std::thread(workerMain).detach();
    } catch (...) {
        job.control.jobRunning = false;
        job.control.workerAlive = false;
        stageSet().closeSource();
        return false;
    }
    return true;
}

bool claimWorker() {
    JobControl& control = jobState().control;
    std::lock_guard<std::mutex> lock(control.mutex);
    if (control.workerAlive) return false;
    control.workerAlive = true;
    return true;
}

void releaseWorker() {
    JobControl& control = jobState().control;
    std::lock_guard<std::mutex> lock(control.mutex);
    control.workerAlive = false;
    control.workerEnded.notify_all();
}

int32_t convertOnThisThread(const char* input, const char* output, ProgressCallback callback,
                            int32_t userValue) {
    JobState& job = jobState();
    outputNameState().tooLong = false;
    if (!analyseInput(input)) return kRunFailed;
    setOutputFileName(output);
    if (!prepareJob(job, 0, callback, userValue)) return kRunFailed;
    return runPreparedJob(job);
}

}  // namespace morvane
