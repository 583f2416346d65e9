// Uncompressed DIB frames straight from the file.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "AVILib/frame_getter.h"

namespace morvane {
namespace {

constexpr int64_t kEmptyChunkLookBack = 1024;

// Holds one picture at a time. bitmap_ points into palette_ and bits_, so a returned picture is
// overwritten by a later getFrame that reads another chunk, and the stream must outlive the
// getter.
class DibFrameGetter : public VideoFrameGetter {
public:
    DibFrameGetter(const AVIReadStream& stream, const BitmapInfoHeader& header) : stream_(stream) {
        bitmap_.header = header;
        if (header.biBitCount == 8) loadPalette();
        // Computed in 64 bits so that large header values do not wrap. 320 x 240 at 24 bits gives
        // 960 bytes a row and 230400 bytes an image.
        uint64_t stride = ((uint64_t(uint32_t(header.biWidth)) * header.biBitCount + 31) / 32) * 4;
        imageBytes_ = stride * uint64_t(std::abs(int64_t(header.biHeight)));
    }

    const PackedBitmap* getFrame(int64_t i) override {
        if (i == cached_) return &bitmap_;
        int64_t chunk = nonEmptyChunkAtOrBefore(i);
        if (chunk < 0) return nullptr;
        const AVIIndexEntry& e = stream_.index()[size_t(chunk)];
        // Leaving here keeps bits_ untouched, so the picture cached earlier can still be served.
        if (e.size < imageBytes_) return nullptr;  // a short chunk holds no whole picture
        bits_.resize(e.size);
        int64_t bytes = 0, samples = 0;
        if (stream_.read(stream_.start() + chunk, 1, bits_.data(), int64_t(bits_.size()), &bytes,
                         &samples) != kAviErrOk ||
            bytes != int64_t(e.size)) {
            // The read may have overwritten part of the old picture, so its frame number must no
            // longer match.
            cached_ = -1;
            return nullptr;
        }
        bitmap_.bits = bits_.data();
        bitmap_.bitsSize = bits_.size();
        // Stores the frame asked for, not the chunk it came from: asking for the empty frame after
        // this one reads the same chunk again.
        cached_ = i;
        return &bitmap_;
    }

private:
    // An empty chunk repeats the picture before it.
    int64_t nonEmptyChunkAtOrBefore(int64_t i) const {
        const auto& index = stream_.index();
        if (i < 0 || i >= int64_t(index.size())) return -1;
        // Stops at the first chunk with data. With chunk 7 filled and 8 and 9 empty, frame 9 gives
        // 7; a run of empty chunks longer than the limit gives -1.
        for (int64_t j = i; j >= 0 && i - j <= kEmptyChunkLookBack; --j) {
            if (index[size_t(j)].size > 0) return j;
        }
        return -1;
    }

    // biClrUsed entries after the header, 256 when it is 0; missing bytes read as 0.
    void loadPalette() {
        const BitmapInfoHeader& h = bitmap_.header;
        uint32_t entries = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
        palette_.assign(size_t(entries) * 4, 0);
        const auto& format = stream_.format();
        // The palette follows the header at its declared size, held between the known header
        // length and the end of the format. So the subtraction below cannot wrap, but std::clamp
        // needs a format of at least kBytes.
        size_t offset = std::clamp<size_t>(h.biSize, BitmapInfoHeader::kBytes, format.size());
        size_t available = std::min(palette_.size(), format.size() - offset);
        std::copy_n(format.begin() + ptrdiff_t(offset), available, palette_.begin());
        bitmap_.palette = palette_.data();
        bitmap_.paletteEntries = entries;
    }

    const AVIReadStream& stream_;
    PackedBitmap bitmap_{};
    std::vector<uint8_t> palette_;
    std::vector<uint8_t> bits_;
    uint64_t imageBytes_ = 0;
    int64_t cached_ = -1;
};

}  // namespace

bool streamPictureSize(const AVIReadStream& stream, int32_t* width, int32_t* height) {
    BitmapInfoHeader h;
    if (!BitmapInfoHeader::parse(stream.format().data(), stream.format().size(), &h)) return false;
    // INT32_MIN is refused because its absolute value does not fit the int32_t result. A negative
    // height is otherwise accepted and reported as positive.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    int64_t w = h.biWidth, ht = std::abs(int64_t(h.biHeight));
    // Both limits apply: 8192 x 4096 is exactly 33554432 pixels and passes, while 16384 x 16384
    // keeps within the side limit but has too many pixels.
    if (w > kMaxPictureSide || ht > kMaxPictureSide || w * ht > kMaxPicturePixels) return false;
    *width = h.biWidth;
    *height = std::abs(h.biHeight);
    return true;
}

std::unique_ptr<VideoFrameGetter> openDibFrameGetter(const AVIReadStream& stream) {
    BitmapInfoHeader h;
    int32_t width, height;
    if (!BitmapInfoHeader::parse(stream.format().data(), stream.format().size(), &h) ||
        !streamPictureSize(stream, &width, &height) || h.biCompression != kBiRgb)
        return nullptr;
    // These are the depths that convertRow can turn into a frame.
    if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32)
        return nullptr;
    return std::make_unique<DibFrameGetter>(stream, h);
}

}  // namespace morvane
