// The job's source: the AVI reader for AVI files, the container source for
// every other file. The job and its stages reach the source only through here.
#pragma once
#include <cstdint>

#include "base/picture_plan.h"
#include "base/source_call_table.h"

namespace morvane {

struct JobSource {
    bool (*open)();
    void (*close)();
    GetVideoFrameFn getVideoFrame;
    ReadAudioFn readAudio;
    void (*setPicturePlan)(const PicturePlan& plan, bool deinterlace);
    void (*initAudio)();
    void (*releaseAudio)();
    void (*resetAudio)();
    void (*setPreviewWindow)(unsigned long window);
    void (*releaseFrameBuffer)();
};

// The source for the analysed input (the AVI source until a file of another kind is analysed).
const JobSource& jobSource();
// Chooses the source for path; true when it is the AVI reader's.
bool selectJobSource(const char* path);
// At engine shutdown: the picture buffers of both sources, whichever ran last.
void releaseSourceBuffers();

// Entry points that forward to the chosen source (for the stage set and the call table).
bool openJobSource();
void closeJobSource();
int32_t getJobVideoFrame(int32_t context, int32_t frame, uint8_t** pixels, int32_t* stride,
                         VideoFrameStatus* status);
int32_t readJobAudio(int32_t context, int32_t frame, int32_t* framesCovered, int32_t* byteCount,
                     const int16_t** buffer);

}  // namespace morvane
