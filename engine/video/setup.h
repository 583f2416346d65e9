// Encoder set-up and release for one video stage, and the f_code choice from
// the vectors motion estimation found.
#pragma once
#include <cstdint>

#include "video/yuv_frame.h"

namespace morvane {

// Opens the stream, loads the matrices, derives the geometry and allocates
// every buffer. False (with a message) on failure; release afterwards anyway.
bool setupEncoder();
// Closes the writer (writing its buffered bytes) and frees everything; safe on
// a partial set-up. False when the stream could not be written completely.
bool releaseEncoder();

// Reads a text file of 64 decimal values 1..255 in natural order. False with a
// message when it cannot be opened, a value is invalid or fewer than 64 exist.
bool readMatrixFile(const char* path, uint8_t matrix[64], bool intra);
// Loads the intra and non-intra matrices of the working parameters.
bool loadMatrices();

// f_code for the largest vector component m (full pels).
int32_t fCodeForVector(int32_t m);
// Sets the picture's f_codes from the vector maxima of motion estimation.
void updateFCodes();

// Called after every coded picture with its display index and reconstruction,
// so tests can compare it with an independent decoder; null to stop.
using ReconstructionTap = void (*)(int32_t displayIndex, const YuvFrame& reconstruction);
void setReconstructionTap(ReconstructionTap tap);

}  // namespace morvane
