// Process-wide state of the video encoder for one video stage: geometry,
// picture buffers, matrices. Reset by the set-up at the start of each stage.
#pragma once
#include <cstdint>

#include "video/bitstream.h"
#include "video/macroblock_info.h"
#include "video/yuv_frame.h"

namespace morvane {

struct VideoEncoder {
    // Geometry derived at set-up.
    int32_t mb_width, mb_height, mb_height2;
    int32_t width, height;  // padded luminance plane
    int32_t chrom_width, chrom_height;
    int32_t block_count;  // 6 for 4:2:0
    int32_t horizontal_size, vertical_size;  // converted (coded) size written in the headers

    // Picture buffers (three planes each), roles swapped by the sequence loop.
    YuvFrame newref, oldref, aux, neworg, oldorg, auxorg, pred;

    MacroblockInfo* mbinfo;  // mb_width x mb_height2
    int16_t* blocks;         // block_count x 64 per macroblock

    uint8_t clipStorage[1024];
    uint8_t* clp;  // clp[i] = clamp(i, 0, 255) for i in -384..639

    uint8_t intra_q[64], inter_q[64];  // natural order
    uint16_t inter_q16[64], inter_q_reciprocal[64];
    int32_t load_iquant, load_niquant;

    BitstreamWriter writer;
};

VideoEncoder& videoEncoder();

}  // namespace morvane
