// Public interface of libmorvane.so. Engine objects are tables of operations
// declared in slot order, destructor first; only plain C types cross.
#pragma once
#include <cstdint>

#define MORVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Host progress callback: 0..99 progress, 100 success, -1 failure; false cancels.
typedef bool (*MorvaneProgressCallback)(int32_t percent, int32_t userValue);
// Receives the engine's diagnostic and error texts (UTF-8, NUL-terminated).
typedef void (*MorvaneMessageSink)(const char* text);
// Receives a job's announcements (MORVANE_SET_STAGE_SINK).
typedef void (*MorvaneStageSink)(int32_t stage, const char* name, void* user);

// Stages of a job as MORVANE_SET_STAGE_SINK names them.
enum MorvaneStage : int32_t {
    MORVANE_STAGE_FILE = 0,  // not a stage: name is a file the job has begun
    MORVANE_STAGE_VIDEO = 1,
    MORVANE_STAGE_SOUND = 2,
    MORVANE_STAGE_MULTIPLEX = 3,
    MORVANE_STAGE_TRANSCODE = 4,
    MORVANE_STAGE_AUTHORING = 5,  // a disc job's last stage
    MORVANE_STAGE_OUTPUT = 6      // not a stage: name is an output the job has put in place
};

class AviConvert {
public:
    virtual ~AviConvert() = default;
    virtual void Release() = 0;
    virtual bool Initialize() = 0;
    virtual bool SelfTest() = 0;
    virtual bool SetInputFile(const char* path) = 0;
    virtual void SetOutputFile(const char* path) = 0;
    virtual void SelectPreset(int32_t type, int32_t tvStandard) = 0;
    virtual void SetReservedValue(int32_t value) = 0;
    virtual bool StartConversion(unsigned long previewWindow, MorvaneProgressCallback callback,
                                 int32_t userValue) = 0;
};

class MediaConvert {
public:
    virtual ~MediaConvert() = default;
    virtual void Release() = 0;
    virtual bool Initialize() = 0;
    virtual bool SelfTest() = 0;
    virtual bool SetSourceFile(const char* path) = 0;
    virtual void SetTargetFile(const char* path) = 0;
    virtual bool StartTranscode(unsigned long previewWindow, MorvaneProgressCallback callback,
                                int32_t userValue, const char* fourCC, int32_t audioFormatTag,
                                int32_t word1, int32_t word2, int32_t word3, int32_t word4,
                                int32_t word5) = 0;
    virtual void StopTranscode() = 0;
    virtual int32_t SetStartMark(int32_t mark) = 0;
    virtual int32_t SetStopMark(int32_t mark) = 0;
};

class MediaPlay {
public:
    virtual ~MediaPlay() = default;
    virtual void Release() = 0;
    virtual bool Initialize() = 0;
    virtual bool SelfTest() = 0;
    virtual bool OpenMedia(const char* path) = 0;
    // The callback runs on an engine thread every 500 ms: 0..99, 100 at the end of
    // the file (playback starts over), -1 once on failure. Only the player started
    // last reports; none once StopPlayback or CloseMedia has returned.
    virtual bool PlayInWindow(unsigned long ownerWindow, MorvaneProgressCallback callback,
                              int32_t userValue) = 0;
    virtual bool PausePlayback() = 0;
    virtual int32_t ResumePlayback() = 0;
    virtual void StopPlayback() = 0;
    virtual void CloseMedia() = 0;
    // Hundredths of a decibel: 0 full, -10000 silent.
    virtual bool SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool SeekTo(int32_t milliseconds) = 0;
    virtual int32_t GetDuration() = 0;
    virtual void GetVideoSize(int32_t* width, int32_t* height) = 0;
    virtual int32_t GetPosition() = 0;
    virtual bool HasAudio() = 0;
    virtual bool HasVideo() = 0;
    virtual bool ToggleFullScreen() = 0;
    virtual bool FitVideoToWindow() = 0;
    // X11 has no owner messages to forward: answers 0 and does nothing.
    virtual int32_t ForwardOwnerMessage(unsigned long window, int32_t message, int32_t first,
                                        int32_t second) = 0;
    virtual bool OpenInfo(const char* path) = 0;
    virtual unsigned long SetFrameWindow(unsigned long window) = 0;
    virtual bool ShowFrame(int32_t frame) = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual int32_t GetTotalSeconds() = 0;
    virtual const char* GetInfoText() = 0;
    virtual int32_t GetFrameWidth() = 0;
    virtual int32_t GetFrameHeight() = 0;
    virtual void CloseInfo() = 0;
};

class MorvaneEngine {
public:
    virtual ~MorvaneEngine() = default;
    virtual void Release() = 0;
    virtual bool Initialize() = 0;
    virtual bool SelfTest() = 0;
    virtual void SelectMpegPreset(int32_t type, int32_t tvStandard) = 0;
    virtual void SetMpegReservedValue(int32_t value) = 0;
    virtual bool ConvertToMpeg(const char* input, const char* output, unsigned long previewWindow,
                               MorvaneProgressCallback callback, int32_t userValue) = 0;
    virtual bool ConvertToDivx(const char* input, const char* output, unsigned long previewWindow,
                               MorvaneProgressCallback callback, int32_t userValue) = 0;
    virtual bool ConvertToAvi(const char* input, const char* output, unsigned long previewWindow,
                              MorvaneProgressCallback callback, int32_t userValue) = 0;
    virtual bool OpenMedia(const char* path) = 0;
    virtual bool PlayInWindow(unsigned long ownerWindow, MorvaneProgressCallback callback,
                              int32_t userValue) = 0;
    virtual bool PausePlayback() = 0;
    virtual int32_t ResumePlayback() = 0;
    virtual void StopPlayback() = 0;
    virtual void CloseMedia() = 0;
    virtual bool SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool SeekTo(int32_t milliseconds) = 0;
    virtual int32_t GetDuration() = 0;
    virtual void GetVideoSize(int32_t* width, int32_t* height) = 0;
    virtual int32_t GetPosition() = 0;
    virtual bool HasAudio() = 0;
    virtual bool HasVideo() = 0;
    virtual bool ToggleFullScreen() = 0;
    virtual bool FitVideoToWindow() = 0;
    virtual int32_t ForwardOwnerMessage(unsigned long window, int32_t message, int32_t first,
                                        int32_t second) = 0;
    virtual bool OpenInfo(const char* path) = 0;
    virtual unsigned long SetFrameWindow(unsigned long window) = 0;
    virtual bool ShowFrame(int32_t frame) = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual int32_t GetTotalSeconds() = 0;
    virtual const char* GetInfoText() = 0;
    virtual int32_t GetFrameWidth() = 0;
    virtual int32_t GetFrameHeight() = 0;
    virtual void CloseInfo() = 0;
    virtual void Reserved(int32_t first, int32_t second) = 0;
};

MORVANE_EXPORT AviConvert* NEW_AVICONVERTDLL();
MORVANE_EXPORT AviConvert* NEW_00_AVICONVERTDLL();
MORVANE_EXPORT MediaConvert* NEW_MEDIACONVERTDLL();
MORVANE_EXPORT MediaConvert* NEW_00_MEDIACONVERTDLL();
MORVANE_EXPORT MediaPlay* NEW_MEDIAPLAYDLL();
MORVANE_EXPORT MediaPlay* NEW_00_MEDIAPLAYDLL();
MORVANE_EXPORT MorvaneEngine* NEW_MORVANE();
MORVANE_EXPORT MorvaneEngine* NEW_00_MORVANE();

// Extra entry beyond the facade: installs a sink for the engine's message texts
// (null restores the default, which discards them). With a sink installed the
// engine also formats its diagnostics for it. Call it before a job starts; the
// sink is called on the job's worker thread.
MORVANE_EXPORT void MORVANE_SET_MESSAGE_SINK(MorvaneMessageSink sink);

// Extra entry beyond the facade: whether the sink also receives diagnostics
// (on by default). Error and warning texts always reach it, so a host can show
// them without the engine's tracing.
MORVANE_EXPORT void MORVANE_SET_DIAGNOSTICS(bool on);

// Extra entry beyond the facade: keep (true) or delete (false, the presets'
// choice) the elementary streams after a successful multiplex. Selecting a
// preset resets it, so call it after SelectMpegPreset and before ConvertToMpeg.
MORVANE_EXPORT void MORVANE_SET_KEEP_STREAMS(bool keep);

// Extra entry beyond the facade: DivX at the constant quantiser 1-31 (1 best,
// 31 smallest) instead of its 0.2 bit per pixel; 0 restores the bit rate. It
// holds for the transcodes started after it.
MORVANE_EXPORT void MORVANE_SET_DIVX_QUALITY(int32_t quantizer);

// Extra entry beyond the facade: the sound track an MPEG conversion of a file
// other than AVI takes, from the next ConvertToMpeg or MORVANE_MAKE_DISC on: 0
// (the start-up value) the track the file marks as default, else its first; n
// the file's n-th sound track. A file without that track is converted without
// sound; a disc job refuses it as a title.
MORVANE_EXPORT void MORVANE_SET_AUDIO_TRACK(int32_t track);

// Extra entry beyond the facade: a disc made of several inputs, one title each.
// Each title runs the MPEG job of the disc's preset; then the disc is authored
// (DVD: a VIDEO_TS folder, or an ISO image when output ends in ".iso"; VideoCD
// and SuperVCD: a CD image). Strings are UTF-8 and copied before the call returns.
struct MorvaneDiscJob {
    int32_t kind;            // 0 DVD, 1 VideoCD, 2 SuperVCD
    int32_t tvStandard;      // 1 PAL, 0 NTSC
    int64_t discBytes;       // the disc's size; 0: the kind's usual disc (DVD: 4 700 000 000)
    int32_t chapterMilliseconds;  // a chapter every so many ms of each title; 0: 5 minutes
    int32_t audio;           // 0 the kind's sound, 1 MPEG Layer II, 2 AC-3, 3 LPCM (DVD only)
    int32_t inputCount;
    const char* const* inputs;
    const char* output;
    // An empty folder for the titles' files (titleNN.mpg and its streams),
    // emptied by the job; null: a private folder beside the output, removed.
    const char* workFolder;
    // DVD: 1 opens on a title menu (a button per title, "Play all") with a
    // chapter menu per title; 0 plays the titles one after another.
    int32_t menu;
    const char* discTitle;       // the title menu's heading; null: the output's name
    const char* menuBackground;  // an image file behind the menus; null: the program's gradient
};
// Names each stage before its first progress value: title 1..titleCount with
// "video", "sound" or "multiplex", then title 0 with "authoring". The stage
// sink (MORVANE_SET_STAGE_SINK) hears the same stages; this callback stays
// for the hosts that pass one, and may be null.
typedef void (*MorvaneDiscStageCallback)(int32_t title, int32_t titleCount, const char* stage,
                                         int32_t userValue);
// Starts the disc job on a worker thread. The progress callback gets every
// stage's 0..99 (a fall starts the next stage), then 100 on success or -1 on a
// failure; false from it cancels. Whatever the job wrote is removed after a
// failure or a cancellation. Returns false, with the reason given to the
// message sink, when the job cannot start: an input the MPEG job refuses, a
// disc too small for the titles (the text names the longest total that fits),
// or another job still running. A release of any engine object waits for it.
MORVANE_EXPORT bool MORVANE_MAKE_DISC(const MorvaneDiscJob* job, MorvaneProgressCallback progress,
                                      MorvaneDiscStageCallback stage, int32_t userValue);

// Extra entry beyond the facade: a sink for the job's announcements, called on
// the job's worker thread as its progress callback is. Each stage is announced
// with its name ("video", "sound", "multiplex", "transcode") before its first
// progress report; within a stage the percentage never falls. A disc job
// (MORVANE_MAKE_DISC) names its titles' stages "title 1/2 video" and so on,
// then MORVANE_STAGE_AUTHORING "authoring". Each file the
// job creates is announced as MORVANE_STAGE_FILE with its path: the job moves
// it to its name when it succeeds and removes it otherwise, before the failure
// is reported or a stop returns. A disc job names each output it has put in
// place as MORVANE_STAGE_OUTPUT (the image, the folder, or every .cue of a
// film split over several CDs) before its success. Null removes the sink.
MORVANE_EXPORT void MORVANE_SET_STAGE_SINK(MorvaneStageSink sink, void* user);

// Extra entry beyond the facade: whether a finished output replaces a file of
// its name (true, the default) or the job fails, keeping that file (false).
// The choice is made at the very end, so a file that appeared during the job
// is kept too.
MORVANE_EXPORT void MORVANE_SET_REPLACE_OUTPUT(bool replace);
