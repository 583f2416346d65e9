// Picture and sound of the sample generator: detailed, moving content that
// exercises motion search and rate control, and a stereo tone.
#pragma once
#include <cstdint>
#include <vector>

namespace kavelo {

// One frame as bottom-up BGR24 rows padded to 4 bytes.
std::vector<uint8_t> samplePicture(int width, int height, int frame);
// 16-bit PCM for the samples [first, first + count), interleaved when stereo.
std::vector<int16_t> sampleTone(int64_t first, int count, int sampleRate, int channels);

}  // namespace kavelo
