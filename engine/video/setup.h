// Encoder set-up and release for one video stage, and the f_code choice from
// the vectors motion estimation found.
#pragma once
#include <cstdint>

#include "video/yuv_frame.h"

namespace morvane {

// The intra and non-intra matrices (natural order) used when no file is given.
inline constexpr uint8_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

inline constexpr uint8_t kBuiltInNonIntraMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
    24, 25, 19, 20, 21, 22, 23, 24, 26, 27, 20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24,
    26, 27, 28, 30, 22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33};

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
