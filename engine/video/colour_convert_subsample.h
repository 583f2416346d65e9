// Padding of converted planes to the encoded size and the chroma filters
// 4:4:4 -> 4:2:2 (horizontal) and 4:2:2 -> 4:2:0 (vertical). Filter sums are
// rounded, divided by 512 and clipped to 0..255; edge samples are repeated.
// The packed forms give exactly the plain forms' bytes.
#pragma once
#include <cstdint>

namespace morvane {

// Rows 0..usedHeight-1 hold usedWidth samples; fills the plane out to width x height.
void padPlane(uint8_t* plane, int32_t usedWidth, int32_t usedHeight, int32_t width, int32_t height);

// width x height -> (width / 2) x height; width even. coSited: the MPEG-2
// siting (on the even column); otherwise the MPEG-1 siting (between columns).
void subsampleHorizontalPlain(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                              bool coSited);
void subsampleHorizontalSse2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool coSited);
void subsampleHorizontalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                             bool coSited);

// width x height -> width x (height / 2). fieldBased (height a multiple of 4):
// each field filtered on its own; otherwise rows halfway between frame rows.
void subsampleVerticalPlain(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                            bool fieldBased);
void subsampleVerticalSse2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                           bool fieldBased);
void subsampleVerticalAvx2(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst,
                           bool fieldBased);

}  // namespace morvane
