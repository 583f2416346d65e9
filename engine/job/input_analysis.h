// The analysis of the job's input (SetInputFile) and the plans made from it:
// sound upsampling or resampling, output frame count, field order.
#pragma once
#include <cstdint>

#include "base/input_facts.h"
#include "base/picture_plan.h"
#include "base/settings_record.h"

namespace morvane {

// SetInputFile step A: analyses path into inputAnalysis(). False when the file
// cannot be opened as AVI or its video cannot be decoded.
bool analyseInput(const char* path);

// Plans the sound for a preset type: the whole-number upsampling, or (disc
// presets) resampling to the disc's rate when upsampling does not reach it.
// Sets audioUsable and allocates the buffers; false (with audioProblem) when
// the sound cannot be used with this preset.
bool planAudio(int32_t videoType);
// The sound rate a disc preset type demands; 0 for the plain presets.
int32_t discSampleRate(int32_t videoType);

// Upsampling ratio for a source rate (step C); replaces *sourceRate with the
// fitting target rate / ratio. -1 when no target fits.
int32_t upsamplingRatio(int32_t* sourceRate);

// Frame-rate factor for fps100 = rate/scale x 100 (truncated); fps100 > 0.
double frameRateFactor(int32_t fps100);

void freeAudioBuffers();

// Whether the analysed file's pictures end before its header says (a file cut
// short), with where they end and where they should, in seconds.
bool endsShort(double* seconds, double* promisedSeconds);

// Output frames of the analysed video at the output rate: enough to cover the
// source's duration; 0 without usable video.
int32_t outputFrameCount();
// How the job codes the source's fields on the planned picture: an interlaced
// source keeps its fields, in its own order, where an MPEG-2 picture has its
// line count and field rate (no vertical scaling, no rate change); any other
// interlaced source is deinterlaced and, like a progressive container
// source, coded as progressive frames. A progressive AVI is coded as the
// preset says. Film for a 29.97 display keeps its pictures (filmPulldown).
int32_t fieldOrderFor(const PicturePlan& plan, const SettingsRecord& settings);
// A progressive film source (23.976 or 24 frames/s) to an MPEG-2 preset at
// 29.97 (plain, SuperVCD, DVD): its pictures are coded at 24000/1001 with
// 2:3 pulldown flags instead of repeating whole pictures.
bool filmPulldown(const SettingsRecord& settings);
// Times the output pictures at the settings' frame_rate_code (24000/1001 for
// film with pulldown) against the analysed video.
void timeOutputFrames(const SettingsRecord& settings);

}  // namespace morvane
