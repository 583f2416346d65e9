// Sequence, GOP and picture headers with their MPEG-2 extensions, the time
// code, and the maximum-rate offsets and pass.
#pragma once
#include <cstdint>

namespace morvane {

// The 18+12-bit bit_rate value (units of 400 bit/s) the sequence header states.
uint32_t bitRateValue();
// The 25-bit time_code of display picture n (timeCodeOffset added).
uint32_t timeCode(int32_t n);

void putSequenceHeader();
void putSequenceExtension();
void putSequenceDisplayExtension();
// Sequence header and, for MPEG-2, its extensions; records the bit_rate
// offset in maximum-rate mode. False when that record cannot be written.
bool putSequenceHeaders();
void putGopHeader(int32_t firstPicture, bool closedGop);
void putPictureHeader();
void putPictureCodingExtension();
void putSequenceEnd();

// Writes ceil(maxBitsPerSecond / 400) into every recorded bit_rate field of
// the closed stream. 0 on success, 1 on failure.
int32_t maximumRatePass(double maxBitsPerSecond);

}  // namespace morvane
