/*
 * Routes the job's stream, picture and sound calls to either the AVI reader or the container
 * reader through two tables of functions. selectJobSource sets the choice for the whole process,
 * and the forwarding calls follow it, so it must run before the source is opened. Until then the
 * AVI table applies.
 */
#include "job/job_source.h"

#include "container_source/container_source.h"
#include "job/avi_source.h"

namespace morvane {
namespace {

constexpr JobSource kAviSource{openStreams,      closeStreams,       getVideoFrame,
                               readAudio,        setPicturePlan,     initMp3Decoder,
                               releaseMp3Decoder, resetAudioReader,  setPreviewWindow,
                               releaseFrameBuffer};

// Entries are matched by position, so both tables must keep the member order of JobSource.
constexpr JobSource kContainerSource{
    openContainerStreams,   closeContainerStreams,    getContainerFrame,
    readContainerAudio,     setContainerPicturePlan,  initContainerAudio,
    releaseContainerAudio,  resetContainerAudio,      setContainerPreviewWindow,
    releaseContainerFrameBuffer};

const JobSource*& chosen() {
    static const JobSource* source = &kAviSource;
    return source;
}

}  // namespace

const JobSource& jobSource() { return *chosen(); }

bool selectJobSource(const char* path) {
    const bool avi = isAviFile(path);
    chosen() = avi ? &kAviSource : &kContainerSource;
    return avi;
}

// Releases both readers' buffers, since the choice may have changed after one was filled.
void releaseSourceBuffers() {
    kAviSource.releaseFrameBuffer();
    kContainerSource.releaseFrameBuffer();
}

bool openJobSource() { return jobSource().open(); }
void closeJobSource() { jobSource().close(); }

int32_t getJobVideoFrame(int32_t context, int32_t frame, uint8_t** pixels, int32_t* stride,
                         VideoFrameStatus* status) {
    return jobSource().getVideoFrame(context, frame, pixels, stride, status);
}

int32_t readJobAudio(int32_t context, int32_t frame, int32_t* framesCovered, int32_t* byteCount,
                     const int16_t** buffer) {
    return jobSource().readAudio(context, frame, framesCovered, byteCount, buffer);
}

}  // namespace morvane
