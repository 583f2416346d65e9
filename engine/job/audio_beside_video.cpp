#include "job/audio_beside_video.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/encode_audio.h"
#include "base/progress.h"
#include "job/encoding_run.h"
#include "video/video_stage.h"

namespace morvane {
namespace {

struct AudioBeside {
    std::mutex mutex;
    std::condition_variable changed;
    bool videoRunning = false;  // the gate holds PCM audio only while this is set
    int32_t framesRead = 0;
    std::thread thread;
    std::unique_ptr<StageRecording> recording;  // of a finished run, until handed on
    bool result = false;
    AudioCoder coder = EncodeAudio;
};

AudioBeside& besideState() {
    static AudioBeside state;
    return state;
}

void setVideoRunning(AudioBeside& a, bool running) {
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.videoRunning = running;
        a.framesRead = 0;
    }
    a.changed.notify_all();
}

// The run context's hooks while the audio stage runs beside the video.
void noteFramesRead(int32_t frames) {
    AudioBeside& a = besideState();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (frames <= a.framesRead) return;
        a.framesRead = frames;
    }
    a.changed.notify_all();
}

int32_t frameCountBeyond(int32_t done) {
    AudioBeside& a = besideState();
    std::unique_lock<std::mutex> lock(a.mutex);
    a.changed.wait(lock, [&] { return !a.videoRunning || a.framesRead > done; });
    return encodingRun().frameCount;
}

bool startAudio(AudioBeside& a) {
    a.recording = std::make_unique<StageRecording>();
    setVideoRunning(a, true);
    encodingRun().hooks = StageHooks{noteFramesRead, frameCountBeyond};
    try {
        a.thread = std::thread([&a] {
            recordOnThisThread(a.recording.get());
            a.result = a.coder();
            recordOnThisThread(nullptr);
        });
    } catch (const std::system_error&) {
        encodingRun().hooks = StageHooks{};
        setVideoRunning(a, false);
        a.recording.reset();
        return false;
    }
    return true;
}

}  // namespace

bool videoWithAudioBeside() {
    EncodingRun& run = encodingRun();
    AudioBeside& a = besideState();
    a.recording.reset();
    const bool beside = run.params.doAudio && startAudio(a);
    const bool ok = encodeVideo();
    if (!beside) return ok;
    setVideoRunning(a, false);
    if (!ok || run.cancelRequested) a.recording->abandoned = true;
    a.thread.join();
    run.hooks = StageHooks{};
    if (a.recording->abandoned) {
        // The audio stage would not have run: nothing of it stays.
        std::remove(run.audioStreamFileName);
        a.recording.reset();
    }
    return ok;
}

bool audioAfterVideo() {
    AudioBeside& a = besideState();
    const std::unique_ptr<StageRecording> recording = std::move(a.recording);
    // Without a video stage in this run a kept recording is an older run's.
    if (!recording || !encodingRun().params.doVideo) return a.coder();
    return recording->replay() && a.result;
}

void setAudioCoder(AudioCoder coder) { besideState().coder = coder ? coder : EncodeAudio; }

}  // namespace morvane
