// The MPEG job's source for files in any container other than AVI (MP4, MOV,
// Matroska, WebM, MPEG-PS/TS, ASF, FLV, OGG, raw DV, ...): libavformat and
// libavcodec behind the same entry points as the AVI source. Time comes from
// the presentation stamps: output picture k shows the source picture on screen
// at k / output rate, counted from the first picture, and the sound is
// trimmed or padded with silence to keep its place against that picture.
#pragma once
#include <cstdint>

#include "base/input_facts.h"
#include "base/picture_plan.h"
#include "base/source_call_table.h"

namespace morvane {

// True when the file starts as a RIFF AVI: those stay on the AVI reader.
bool isAviFile(const char* path);

// Analyses path into a (already cleared, with its path set). False, with the
// reason posted, when the file cannot be read or its video cannot be decoded.
bool analyseContainer(InputAnalysis& a);

// The sound track the next analysis takes: 0 the file's default (else its
// first), n the n-th sound track of the file.
void setContainerAudioTrack(int32_t track);
// The sound track asked for when the analysed file (not an AVI) lacks it; 0 otherwise.
int32_t missingAudioTrack();

bool openContainerStreams();
void closeContainerStreams();
int32_t getContainerFrame(int32_t context, int32_t frame, uint8_t** pixels, int32_t* stride,
                          VideoFrameStatus* status);
int32_t readContainerAudio(int32_t context, int32_t frame, int32_t* framesCovered,
                           int32_t* byteCount, const int16_t** buffer);
// The job's picture; deinterlace: the fields are merged into frames first.
void setContainerPicturePlan(const PicturePlan& plan, bool deinterlace);
// Around each run, on the worker thread: the sound decoder and its resampler.
void initContainerAudio();
void releaseContainerAudio();
void resetContainerAudio();
void setContainerPreviewWindow(unsigned long window);
void releaseContainerFrameBuffer();

}  // namespace morvane
