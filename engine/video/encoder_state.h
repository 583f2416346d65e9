// Process-wide state of the video encoder for one video stage: geometry,
// picture buffers, matrices. Reset by the set-up at the start of each stage.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/bitstream.h"
#include "video/macroblock_info.h"
#include "video/yuv_frame.h"

namespace morvane {

// How the bit rate is held, decided at set-up.
enum class RateMode : int32_t {
    kRateControl,      // constant bit rate: the rate control sets every quantiser
    kGopCorrection,    // fixed quantiser, a GOP that breaks a limit is coded again
    kMaximumRateFile,  // MPEG-2 fixed quantiser, measured maximum written at the end
    kFixedQuantiser,   // MPEG-1 fixed quantiser only
};

// Values of the picture being coded.
struct PictureState {
    int32_t pict_type;  // 1 I, 2 P, 3 B
    int32_t temp_ref;
    int32_t forw_hor_f_code, forw_vert_f_code, back_hor_f_code, back_vert_f_code;
    int32_t sxf, syf, sxb, syb;  // search ranges
    int32_t frame_pred_dct, intravlc, q_scale_type, altscan;
    int32_t topfirst, repeatfirst, prog_frame;
    int32_t vbv_delay;
    int32_t fixedScale;  // the picture's scale when the rate control is off
};

// Pictures the GOP correction keeps (of the seven, the newer reference).
constexpr int32_t kUndoPictures = 1;

struct VideoEncoder {
    // Geometry derived at set-up.
    int32_t mb_width, mb_height, mb_height2;
    int32_t width, height;  // padded luminance plane
    int32_t chrom_width, chrom_height;
    int32_t block_count;                     // 6 for 4:2:0
    int32_t horizontal_size, vertical_size;  // converted (coded) size written in the headers

    // Picture buffers (three planes each), roles swapped by the sequence loop.
    // The source roles show pictures of the frame input's cache, read only,
    // once the first is read; until then the pictures of sourceStore.
    YuvFrame newref, oldref, aux, neworg, oldorg, auxorg, pred;
    YuvFrame sourceStore[3];

    MacroblockInfo* mbinfo;  // mb_width x mb_height2
    int16_t* blocks;         // block_count x 64 per macroblock

    uint8_t clipStorage[1024];
    uint8_t* clp;  // clp[i] = clamp(i, 0, 255) for i in -384..639

    uint8_t intra_q[64], inter_q[64];  // natural order
    uint16_t inter_q16[64], inter_q_reciprocal[64];
    uint32_t intra_q_magic[64];  // divisionMagic of each intra weight
    int32_t load_iquant, load_niquant;

    BitstreamWriter writer;

    // Sequence-wide choices.
    bool mpeg1;
    RateMode rateMode;
    int32_t framesPerSecond;  // frameRate rounded to whole pictures (time code)
    FILE* maxRateFile;        // byte offsets of the bit_rate fields (maximum-rate mode)
    char maxRateFileName[4096];

    PictureState picture;

    // GOP correction: the undo copies taken at each accepted GOP start.
    uint8_t* undoPlanes;  // the pictures a GOP coded again reads, back to back
    YuvFrame undoRoles[7];
    BitstreamCheckpoint undoWriter;
};

VideoEncoder& videoEncoder();

// Luminance plane size and one chrominance plane size in bytes.
inline int32_t lumaBytes(const VideoEncoder& e) { return e.width * e.height; }
inline int32_t chromaBytes(const VideoEncoder& e) { return e.chrom_width * e.chrom_height; }

}  // namespace morvane
