// The exported factories: NEW_ makes a fresh object the caller owns, NEW_00_
// returns the process's shared instance.
#include <algorithm>

#include "base/progress.h"
#include "container_source/container_source.h"
#include "disc/disc_job.h"
#include "job/avi_convert.h"
#include "job/job_state.h"
#include "mediagraph/media_convert.h"
#include "morvane.h"
#include "morvane_engine.h"
#include "pipeline/compressor_table.h"
#include "pipeline/file_checks.h"
#include "play/media_play.h"

namespace morvane {
namespace {

// Object must derive from Interface. When Initialize() fails the object is given up through
// Release(), not delete, and the caller gets null.
template <typename Interface, typename Object>
Interface* makeFresh() {
    Interface* object = new Object();
    if (!object->Initialize()) {
        object->Release();
        return nullptr;
    }
    return object;
}

// Constructed on first use, destroyed at process exit; Initialize runs until
// it has once returned true.
template <typename Interface, typename Object>
Interface* shared() {
    // Each pair of Interface and Object has its own instance and flag, so a failed Initialize() of
    // one interface does not mark another as failed.
    static Object instance;
    static bool initialised = false;
    if (!initialised) initialised = instance.Initialize();
    // Null means that Initialize() has not succeeded yet; the next call tries the same object
    // again.
    return initialised ? &instance : nullptr;
}

}  // namespace
}  // namespace morvane

using namespace morvane;

AviConvert* NEW_AVICONVERTDLL() { return makeFresh<AviConvert, AviConvertObject>(); }
AviConvert* NEW_00_AVICONVERTDLL() { return shared<AviConvert, AviConvertObject>(); }
MediaConvert* NEW_MEDIACONVERTDLL() { return makeFresh<MediaConvert, MediaConvertObject>(); }
MediaConvert* NEW_00_MEDIACONVERTDLL() { return shared<MediaConvert, MediaConvertObject>(); }
MediaPlay* NEW_MEDIAPLAYDLL() { return makeFresh<MediaPlay, MediaPlayObject>(); }
MediaPlay* NEW_00_MEDIAPLAYDLL() { return shared<MediaPlay, MediaPlayObject>(); }
MorvaneEngine* NEW_MORVANE() { return makeFresh<MorvaneEngine, MorvaneEngineObject>(); }
MorvaneEngine* NEW_00_MORVANE() { return shared<MorvaneEngine, MorvaneEngineObject>(); }

void MORVANE_SET_MESSAGE_SINK(MorvaneMessageSink sink) { setMessageSink(sink); }

void MORVANE_SET_DIAGNOSTICS(bool on) { setDiagnostics(on); }

void MORVANE_SET_DIVX_QUALITY(int32_t quantizer) {
    // Values out of range are pulled to the nearest end: 40 becomes 31, -3 becomes 0.
    kavelo::pipeline::compressorSettings().divxQuantizer = std::clamp(quantizer, 0, 31);
}

void MORVANE_SET_AUDIO_TRACK(int32_t track) { morvane::setContainerAudioTrack(track); }

void MORVANE_SET_KEEP_STREAMS(bool keep) {
    SettingsRecord& settings = jobState().settings;
    // One switch sets both streams; this function cannot keep one without the other.
    settings.keepVideoStream = settings.keepAudioStream = keep ? 1 : 0;
}

// Checks the caller's struct, translates it into a DiscRequest and hands that to startDiscJob().
// False covers refused arguments as well as a job that returned false or threw, so the result
// alone does not tell them apart. progress and stage are passed on unchecked.
bool MORVANE_MAKE_DISC(const MorvaneDiscJob* job, MorvaneProgressCallback progress,
                       MorvaneDiscStageCallback stage, int32_t userValue) {
    if (!job || !job->output || job->inputCount < 1 || !job->inputs) return false;
    // The ranges are checked before the casts below, since static_cast would let through a number
    // that names no enumerator.
    if (job->kind < 0 || job->kind > 2 || job->audio < 0 || job->audio > 3) return false;
    DiscRequest request;
    request.kind = static_cast<DiscKind>(job->kind);
    request.tvStandard = job->tvStandard ? 1 : 0;
    request.discBytes = job->discBytes;
    // Dividing by 60000.0 keeps fractions: 90000 ms is 1.5 minutes. Zero or a negative value takes
    // the default.
    request.chapterMinutes =
        job->chapterMilliseconds > 0 ? job->chapterMilliseconds / 60000.0 : kDefaultChapterMinutes;
    request.audio = static_cast<DiscAudio>(job->audio);
    request.output = job->output;
    // An optional string left null keeps the value DiscRequest starts with.
    if (job->workFolder) request.workFolder = job->workFolder;
    request.menu = job->menu != 0;
    if (job->discTitle) request.discTitle = job->discTitle;
    if (job->menuBackground) request.menuBackground = job->menuBackground;
    for (int32_t i = 0; i < job->inputCount; ++i) {
        // One null entry refuses the whole job; startDiscJob() has not been called by then.
        if (!job->inputs[i]) return false;
        request.inputs.emplace_back(job->inputs[i]);
    }
    try {
        return startDiscJob(request, progress, stage, userValue);
    } catch (const std::exception&) {
        return false;  // nothing may cross the library boundary
    }
}

// The public stage numbers are the job's own.
static_assert(int32_t{MORVANE_STAGE_FILE} == kStageFile &&
              int32_t{MORVANE_STAGE_VIDEO} == kStageVideo &&
              int32_t{MORVANE_STAGE_SOUND} == kStageSound &&
              int32_t{MORVANE_STAGE_MULTIPLEX} == kStageMultiplex &&
              int32_t{MORVANE_STAGE_TRANSCODE} == kStageTranscode &&
              int32_t{MORVANE_STAGE_AUTHORING} == kStageAuthoring &&
              int32_t{MORVANE_STAGE_OUTPUT} == kStageOutput);

void MORVANE_SET_STAGE_SINK(MorvaneStageSink sink, void* user) { setStageSink(sink, user); }

void MORVANE_SET_REPLACE_OUTPUT(bool replace) {
    kavelo::pipeline::outputPolicy().replace = replace;
}
