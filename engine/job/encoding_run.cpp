/*
 * Carries out one encoding run on the calling thread. A copy of the job's settings is fitted to
 * the input: first stream presence, picture size and multiplex flags, then level, frame rate and
 * sound limits, which build on them. The stages follow in the order video, sound, multiplex,
 * between opening and finishing the job's files. Steps share the process-wide EncodingRun, and a
 * failure or a cancel request keeps the later stages from starting.
 */
#include "job/encoding_run.h"

#include <cstdio>
#include <cstring>

#include "base/progress.h"
#include "job/input_analysis.h"
#include "job/job_files.h"
#include "job/job_state.h"
#include "job/presets.h"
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
    // With a limit of 0 for an unlisted level, adjustPicture lowers any rate code above 3 down to
    // 3.
    return 0;
}

// A picture of a TV standard's size (VideoCD, half or full CCIR 601).
bool isTvPictureSize(int32_t width, int32_t height) {
    const bool tvWidth = width == 352 || width == 704 || width == 720;
    const bool tvHeight = height == 240 || height == 288 || height == 480 || height == 576;
    // Width and height are matched independently, so 352x576 counts as well as 352x288.
    return tvWidth && tvHeight;
}

// An interlaced source keeps its own field order; progressive pictures say so.
void applyFieldOrder(SettingsRecord& p, int32_t order) {
    // Film order sets both progressiveFrame and pulldown; an order that matches no test leaves the
    // preset's flags alone.
    if (order == kFieldsProgressive || order == kFieldsFilm) p.progressiveFrame = 1;
    if (order == kFieldsFilm) p.pulldown = 1;
    if (order == kFieldsTopFirst || order == kFieldsBottomFirst)
        p.topFieldFirst = order == kFieldsTopFirst ? 1 : 0;
}

void setUpStreams(EncodingRun& run, const JobInfo& info) {
    SettingsRecord& p = run.params;
    if (info.videoPresent) {
        // Odd sizes are rounded down, 353 to 352, because adjustPicture skips a picture with an
        // odd side.
        run.horizontalSize = info.frameWidth & ~1;
        run.verticalSize = info.frameHeight & ~1;
        run.videoPresent = 1;
        p.doVideo = p.encodeVideo;
        if (info.wideScreen && isMpeg2(p)) p.aspectRatioCode = 3;  // 16:9 display
        if (isMpeg2(p)) applyFieldOrder(p, info.fieldOrder);
        // Plain MPEG-1 codes the picture at its own size: only a TV-sized one has
        // the TV standard's pixels; any other keeps the source's square pixels.
        if (p.videoType == kMpeg1 && !isTvPictureSize(run.horizontalSize, run.verticalSize))
            p.aspectRatioCode = 1;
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
    // With both streams or neither encoded, both are multiplexed; neither means joining stream
    // files that are already named. A lone stream gets 0 and 0, so no multiplexing, unless
    // multiplexLoneStream is set: video alone then gives 1 and 0.
    const bool both = p.doVideo && p.doAudio;
    const bool neither = !p.doVideo && !p.doAudio;
    p.multiplexVideo = p.multiplexAudio = (both || neither) ? 1 : 0;
    if (p.multiplexLoneStream && !neither) {
        p.multiplexVideo = p.doVideo;
        p.multiplexAudio = p.doAudio;
    }
}

// The program's name; the job's files are made from it (job_files.h).
void nameProgram(EncodingRun& run) {
    if (run.record->outputName[0])
        std::snprintf(run.programFileName, sizeof run.programFileName, "%s",
                      run.record->outputName);
    else
        std::snprintf(run.programFileName, sizeof run.programFileName, "temp%s",
                      run.programExtension);
}

void adjustPicture(EncodingRun& run) {
    SettingsRecord& p = run.params;
    const int32_t h = run.horizontalSize, v = run.verticalSize;
    // Sizes outside these bounds keep their settings and go on to the check in runStages.
    if (h < 1 || h > 1920 || v < 1 || v > 1152 || (h & 1) || (v & 1)) return;
    if (h > 1440 && p.level != 4) {
        p.level = 4;
        if (p.profile > 4) p.profile = 4;
    }
    // A smaller level code allows a higher sample rate, so the level is only ever moved down:
    // 1280x720 at level 8 becomes 6, while a picture already at 4 stays there.
    if ((h > 720 || v > 576) && p.level > 6) {
        p.level = 6;
        if (p.profile > 4) p.profile = 4;
    }
    if ((h > 352 || v > 288) && p.level > 8) p.level = 8;
    if (p.frameRateCode <= 3) return;
    const double limit = maxSampleRate(p.level);
    // For 720x480 at level 8, 60 pictures a second make 20736000 samples, over the limit of
    // 10368000; 30 make exactly the limit and pass. The loop stops at code 3 even if the rate is
    // still too high.
    while (static_cast<double>(h) * v * p.frameRate > limit && p.frameRateCode > 3) {
        --p.frameRateCode;
        p.frameRate = standardFrameRate(p.frameRateCode);
    }
}

// A frame rate lowered for the level changes how many pictures cover the source.
void retimePictures(EncodingRun& run, int32_t presetRateCode) {
    if (run.params.frameRateCode == presetRateCode || !inputAnalysis().videoUsable) return;
    timeOutputFrames(run.params);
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
    // A stream that is multiplexed but not encoded needs its file name too, since the multiplexer
    // has to find it.
    if ((p.doVideo || p.multiplexVideo) && !run.videoStreamFileName[0]) return false;
    if ((p.doAudio || p.multiplexAudio) && !run.audioStreamFileName[0] &&
        !run.secondAudioStreamFileName[0])
        return false;
    if ((p.multiplexVideo || p.multiplexAudio) && !run.programFileName[0]) return false;
    // This is a reference to the job's settings: the adjusted values are stored there for the
    // checks, and p is restored from them after the stages.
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
    bool ok = true;
    if (p.doVideo) {
        announceStage(kStageVideo);
        // The AVI source sets readError for an unreadable frame but not where the file was cut
        // short, so a truncated input can still become a shorter program.
        ok = stages.video();
        // A picture missing from the middle would shorten the program silently.
        if (ok && run.readError) {
            postMessage("The video could not be read to its end.");
            ok = false;
        }
    }
    if (!run.cancelRequested && ok && p.doAudio) {
        announceStage(kStageSound);
        ok = stages.audio();
    }
    if (!run.cancelRequested && ok && (p.multiplexVideo || p.multiplexAudio)) {
        announceStage(kStageMultiplex);
        ok = stages.multiplex(p.multiplexVideo, p.multiplexAudio);
    }
    // The host's last chance to stop the run before the output takes its name.
    if (ok && !run.cancelRequested) reportProgress(nullptr, 99);
    run.running = false;
    p = record;  // stages may have changed working values (f_codes, quantiser)
    // The flag is read again because a stop requested during the 99 report must also count as
    // failure.
    return ok && !run.cancelRequested;
}

}  // namespace

int32_t runEncoding(const SourceCallTable* callbacks, RunRecord* record) {
    EncodingRun& run = encodingRun();
    run.callbacks = callbacks;
    run.record = record;
    run.params = jobState().settings;
    // EncodingRun outlives the job, so flags left by an earlier run would stop or fail this one.
    run.cancelRequested = false;
    run.running = false;
    run.writeError = false;
    run.readError = false;
    run.startFrame = record->firstFrame;
    // lastFrame is inclusive: 0 to 299 is 300 pictures, and 0 to -1 is none.
    run.frameCount = record->lastFrame - record->firstFrame + 1;
    setUpStreams(run, record->jobInfo);
    nameProgram(run);
    if (run.videoPresent || run.audioPresent) {
        if (run.videoPresent) {
            adjustPicture(run);
            // Must come before runStages, which overwrites the job's settings and with them the
            // preset's rate code compared here.
            retimePictures(run, jobState().settings.frameRateCode);
        }
        if (run.audioPresent) adjustAudio(run);
    }
    run.success = false;
    // runStages finishes first, and its result, failure included, is handed to finishJobFiles. If
    // beginJobFiles fails, neither is called.
    if (beginJobFiles(run)) run.success = finishJobFiles(run, runStages(run));
    return run.success ? kRunSucceeded : kRunFailed;
}

}  // namespace morvane
