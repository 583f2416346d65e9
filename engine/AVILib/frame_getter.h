// Frame getters of the AVI source: packed bitmaps (header, palette, bits) of
// the first video stream by frame number, either the stored uncompressed DIB
// or a libavcodec decode delivered as a bottom-up 32-bit DIB.
#pragma once
#include <cstdint>
#include <memory>

#include "AVILib/AVIReadHandler.h"

namespace morvane {

struct PackedBitmap {
    BitmapInfoHeader header;
    const uint8_t* palette;  // blue, green, red, 0 per entry
    uint32_t paletteEntries;
    const uint8_t* bits;
    size_t bitsSize;
};

class VideoFrameGetter {
public:
    virtual ~VideoFrameGetter() = default;
    // Frame i of the stream (0 = its first chunk); null when it cannot be had.
    virtual const PackedBitmap* getFrame(int64_t i) = 0;
    // Delivers the frames scaled to width x height from now on, where the getter
    // converts them anyway (one pass from the decoder's format); false: it does not.
    virtual bool scaleTo(int32_t, int32_t) { return false; }
    // Whether the decoder reported the picture last got as interlaced, and
    // then whether its top field comes first.
    virtual bool interlaced(bool* topFieldFirst) const {
        *topFieldFirst = true;
        return false;
    }
    // Chunks by which the pictures lag their own chunks on screen. The chunks of
    // an AVI are in decoding order, one per frame time; a decoder that reorders
    // B-frames holds each picture back that many chunks, so picture n is shown
    // at the time of chunk n + displayDelay (as libavcodec-based players show it).
    virtual int32_t displayDelay() const { return 0; }
};

// Uncompressed 8, 16, 24 and 32-bit DIBs; null for any other format.
std::unique_ptr<VideoFrameGetter> openDibFrameGetter(const AVIReadStream& stream);
// A libavcodec decoder chosen from the FourCC; null when none opens.
std::unique_ptr<VideoFrameGetter> openDecoderFrameGetter(const AVIReadStream& stream);

// Largest picture accepted, so that no header can ask for an absurd frame buffer.
constexpr int32_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 25;

// The picture size a stream's format declares, or false when absent or beyond the limits.
bool streamPictureSize(const AVIReadStream& stream, int32_t* width, int32_t* height);

}  // namespace morvane
