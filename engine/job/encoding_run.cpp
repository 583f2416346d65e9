#include "job/encoding_run.h"

#include <cstdio>
#include <cstring>

#include "job/input_analysis.h"
#include "job/job_state.h"
#include "job/presets.h"
#include "job/progress.h"
#include "job/stages.h"

namespace morvane {
namespace {

// Level codes and their maximum luminance sample rates.
constexpr struct {
    int32_t level;
    double samplesPerSecond;
} kLevelSampleRates[] = {{4, 62668800}, {6, 47001600}, {8, 10368000}, {10, 3041280}};

double maxSampleRate(int32_t level) {
    for (const auto& l : kLevelSampleRates)
        if (l.level == level) return l.samplesPerSecond;
    return 0;
}

void copyName(char (&dst)[kPathBytes], const char* src) {
    std::snprintf(dst, sizeof dst, "%s", src);
}

// Replaces the extension of base's file name with extension. Only a "." in the
// last path component counts, so a dotted folder name never moves the streams
// into another folder.
void withExtension(char (&dst)[kPathBytes], const char* base, const char* extension) {
    copyName(dst, base);
    char* dot = std::strrchr(dst, '.');
    const char* slash = std::strrchr(dst, '/');
    if (dot && (!slash || dot > slash)) *dot = '\0';
    const size_t used = std::strlen(dst);
    std::snprintf(dst + used, sizeof dst - used, "%s", extension);
}

// An interlaced source keeps its own field order; progressive pictures say so.
void applyFieldOrder(SettingsRecord& p, int32_t order) {
    if (order == kFieldsProgressive) p.progressiveFrame = 1;
    if (order == kFieldsTopFirst || order == kFieldsBottomFirst)
        p.topFieldFirst = order == kFieldsTopFirst ? 1 : 0;
}

void setUpStreams(EncodingRun& run, const JobInfo& info) {
    SettingsRecord& p = run.params;
    if (info.videoPresent) {
        run.horizontalSize = info.frameWidth & ~1;
        run.verticalSize = info.frameHeight & ~1;
        run.videoPresent = 1;
        p.doVideo = p.encodeVideo;
        if (info.wideScreen && isMpeg2(p)) p.aspectRatioCode = 3;  // 16:9 display
        if (isMpeg2(p)) applyFieldOrder(p, info.fieldOrder);
    } else {
        run.videoPresent = 0;
        p.doVideo = 0;
    }
    if (info.audioPresent) {
        run.sampleRate = info.sampleRate;
        run.stereo = info.stereo;
        run.bitsPerSample = info.bitsPerSample;
        p.audioMode = info.stereo ? 0 : 3;
        run.audioPresent = 1;
        p.doAudio = p.encodeAudio;
    } else {
        run.audioPresent = 0;
        p.doAudio = 0;
    }
    const bool both = p.doVideo && p.doAudio;
    const bool neither = !p.doVideo && !p.doAudio;
    p.multiplexVideo = p.multiplexAudio = (both || neither) ? 1 : 0;
}

void nameFiles(EncodingRun& run) {
    if (run.record->outputName[0])
        copyName(run.programFileName, run.record->outputName);
    else
        std::snprintf(run.programFileName, sizeof run.programFileName, "temp%s",
                      run.programExtension);
    run.videoStreamFileName[0] = '\0';
    run.audioStreamFileName[0] = '\0';
    run.secondAudioStreamFileName[0] = '\0';
    if (run.videoPresent)
        withExtension(run.videoStreamFileName, run.programFileName,
                      run.params.videoType < 2 ? ".m1v" : ".m2v");
    if (run.audioPresent) withExtension(run.audioStreamFileName, run.programFileName, ".mp2");
}

void adjustPicture(EncodingRun& run) {
    SettingsRecord& p = run.params;
    const int32_t h = run.horizontalSize, v = run.verticalSize;
    if (h < 1 || h > 1920 || v < 1 || v > 1152 || (h & 1) || (v & 1)) return;
    if (h > 1440 && p.level != 4) {
        p.level = 4;
        if (p.profile > 4) p.profile = 4;
    }
    if ((h > 720 || v > 576) && p.level > 6) {
        p.level = 6;
        if (p.profile > 4) p.profile = 4;
    }
    if ((h > 352 || v > 288) && p.level > 8) p.level = 8;
    if (p.frameRateCode <= 3) return;
    const double limit = maxSampleRate(p.level);
    while (static_cast<double>(h) * v * p.frameRate > limit && p.frameRateCode > 3) {
        --p.frameRateCode;
        p.frameRate = standardFrameRate(p.frameRateCode);
    }
}

// A frame rate lowered for the level changes how many pictures cover the source.
void retimePictures(EncodingRun& run, int32_t presetRateCode) {
    if (run.params.frameRateCode == presetRateCode || !inputAnalysis().videoUsable) return;
    timeOutputFrames(run.params.frameRateCode);
    run.frameCount = outputFrameCount();
    run.record->lastFrame = run.record->firstFrame + run.frameCount - 1;
}

void adjustAudio(EncodingRun& run) {
    if (run.params.audioMode == 3 && run.params.audioBitRateIndex > 10)
        run.params.audioBitRateIndex = 10;
}

bool runStages(EncodingRun& run) {
    SettingsRecord& p = run.params;
    SettingsRecord& record = jobState().settings;
    if ((p.doVideo || p.multiplexVideo) && !run.videoStreamFileName[0]) return false;
    if ((p.doAudio || p.multiplexAudio) && !run.audioStreamFileName[0] &&
        !run.secondAudioStreamFileName[0])
        return false;
    if ((p.multiplexVideo || p.multiplexAudio) && !run.programFileName[0]) return false;
    record = p;
    std::string why;
    if (p.doVideo && !checkVideoSettings(record, run.horizontalSize, run.verticalSize, &why)) {
        postMessage("The video settings do not suit this input: %s.", why.c_str());
        return false;
    }
    if (p.doAudio && !checkAudioSettings(record, &why)) {
        postMessage("The audio settings do not suit this input: %s.", why.c_str());
        return false;
    }

    const StageSet& stages = stageSet();
    run.running = true;
    bool ok = p.doVideo ? stages.video() : true;
    if (!run.cancelRequested && ok && p.doAudio) ok = stages.audio();
    if (!run.cancelRequested && ok && (p.multiplexVideo || p.multiplexAudio)) {
        ok = stages.multiplex(p.multiplexVideo, p.multiplexAudio);
        if (ok && p.doVideo && !p.keepVideoStream) std::remove(run.videoStreamFileName);
        if (ok && p.doAudio && !p.keepAudioStream) std::remove(run.audioStreamFileName);
    }
    run.running = false;
    p = record;  // stages may have changed working values (f_codes, quantiser)
    return ok && !run.cancelRequested;
}

// A lone elementary stream becomes the program file, also after a failure.
void moveLoneStream(EncodingRun& run) {
    const SettingsRecord& p = run.params;
    if (!p.multiplexAudio && p.doAudio) std::rename(run.audioStreamFileName, run.programFileName);
    if (!p.multiplexVideo && p.doVideo) std::rename(run.videoStreamFileName, run.programFileName);
}

}  // namespace

EncodingRun& encodingRun() {
    static EncodingRun* run = new EncodingRun{};  // never freed: see JobState
    return *run;
}

int32_t runEncoding(const SourceCallTable* callbacks, RunRecord* record) {
    EncodingRun& run = encodingRun();
    run.callbacks = callbacks;
    run.record = record;
    run.params = jobState().settings;
    run.cancelRequested = false;
    run.running = false;
    run.writeError = false;
    run.startFrame = record->firstFrame;
    run.frameCount = record->lastFrame - record->firstFrame + 1;
    setUpStreams(run, record->jobInfo);
    nameFiles(run);
    if (run.videoPresent || run.audioPresent) {
        if (run.videoPresent) {
            adjustPicture(run);
            retimePictures(run, jobState().settings.frameRateCode);
        }
        if (run.audioPresent) adjustAudio(run);
    }
    run.success = false;
    run.success = runStages(run);
    moveLoneStream(run);
    return run.success ? kRunSucceeded : kRunFailed;
}

}  // namespace morvane
