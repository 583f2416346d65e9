// The AVI source: frames as bottom-up 32-bit BGR0 pixels and audio as 16-bit
// PCM at an MPEG rate, for the MPEG job.
#pragma once
#include <cstdint>

#include "base/picture_plan.h"
#include "base/source_call_table.h"

namespace morvane {

bool openStreams();  // opens inputAnalysis().inputPath; true when video or audio was found
void closeStreams();
int32_t mapOutputFrame(int32_t n);
int32_t getVideoFrame(int32_t context, int32_t frame, uint8_t** pixels, int32_t* stride,
                      VideoFrameStatus* status);
int32_t readAudio(int32_t context, int32_t frame, int32_t* framesCovered, int32_t* byteCount,
                  const int16_t** buffer);
int32_t alwaysZero();

// Called by the job's worker thread around an encoding run: the MP3 and
// libavcodec sound decoders and the resampler the analysis planned.
void initMp3Decoder();
void releaseMp3Decoder();
void resetAudioReader();  // start-of-stream flags and position

// Frames of the job come scaled to plan's picture when the plan scales (the
// analysed source size in, plan.width x plan.height out); deinterlace: the
// decoded pictures are deinterlaced first.
void setPicturePlan(const PicturePlan& plan, bool deinterlace = false);

void setPreviewWindow(unsigned long window);
void releaseFrameBuffer();

}  // namespace morvane
