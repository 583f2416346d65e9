// libswscale's fast YUV-to-RGB converters write whole groups of 16 pixels.
// Into rows that are not a whole number of groups wide they write past each
// row's end (over the neighbouring row, or past the buffer) or leave the
// row's last pixels unset. PackedTarget runs a conversion to a 32-bit packed
// picture of any width: straight into its rows when the width is a whole
// number of groups, else through padded rows that it then copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SwsContext;

namespace morvane {

class PackedTarget {
public:
    // Runs context on the source planes (sourceHeight rows) into width x
    // height pixels whose rows start at firstRow, stride bytes apart
    // (negative for bottom-up pictures). False when libswscale fails.
    bool convert(SwsContext* context, const uint8_t* const planes[], const int strides[],
                 int sourceHeight, uint8_t* firstRow, ptrdiff_t stride, int width, int height);

private:
    std::vector<uint8_t> padded_;
};

}  // namespace morvane
