// Frame input: fetches the source's 32-bit RGB pictures, converts them to the
// encoder's YuvFrame at the encoded size and chroma format, and keeps the
// last N+1 converted pictures so that no picture is fetched twice.
#pragma once
#include <cstdint>

#include "video/yuv_frame.h"

namespace morvane {

// After the geometry of videoEncoder() is set; false (with a message) when a
// buffer cannot be allocated.
bool allocateFrameInput();
// Frees every buffer; safe on a partly allocated state.
void releaseFrameInput();
// After allocateFrameInput: a thread fetches and converts the next pictures
// while the current ones are coded. The pictures, the source calls and the
// reports stay those of the serial path. False (serial path kept) when the
// thread or its buffers cannot be had.
bool startFramePrefetch();
// Copies display frame n (counted like the run's startFrame) into destination.
// False when the source ended or failed.
bool readFrame(YuvFrame& destination, int32_t n);
// The same picture shown in place: view takes the cached planes, read only.
// They hold frame n until a frame newer than n + N is asked for, since the
// cache keeps the N + 1 pictures up to the newest request.
bool viewFrame(YuvFrame& view, int32_t n);
// Chooses the colour matrix row (matrix_coefficients code; outside 1..7 acts as 3).
void initColourConversion(int32_t matrixCoefficients);

}  // namespace morvane
