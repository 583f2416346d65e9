/*
 * Decodes little-endian records field by field from raw bytes, so neither alignment nor struct
 * padding matters. The stream header accepts any size, while the two format parsers refuse short
 * input and then leave the output untouched.
 */
#include "AVILib/riff_types.h"

#include <algorithm>

namespace morvane {

AVIStreamHeader AVIStreamHeader::parse(const uint8_t* bytes, size_t size) {
    // Shorter chunks read as zero-filled; longer ones are cut to 56 bytes.
    uint8_t b[56] = {};
    // The size test keeps a null pointer for an empty chunk away from memcpy.
    if (size > 0) std::memcpy(b, bytes, std::min<size_t>(size, sizeof b));
    AVIStreamHeader h{};
    h.fccType = readLe32(b);
    h.fccHandler = readLe32(b + 4);
    h.dwFlags = readLe32(b + 8);
    h.wPriority = readLe16(b + 12);
    h.wLanguage = readLe16(b + 14);
    h.dwInitialFrames = readLe32(b + 16);
    h.dwScale = readLe32(b + 20);
    h.dwRate = readLe32(b + 24);
    h.dwStart = readLe32(b + 28);
    h.dwLength = readLe32(b + 32);
    h.dwSuggestedBufferSize = readLe32(b + 36);
    h.dwQuality = readLe32(b + 40);
    h.dwSampleSize = readLe32(b + 44);
    for (int i = 0; i < 4; ++i) h.rcFrame[i] = int16_t(readLe16(b + 48 + 2 * i));
    return h;
}

bool BitmapInfoHeader::parse(const uint8_t* b, size_t size, BitmapInfoHeader* out) {
    if (size < kBytes) return false;
    out->biSize = readLe32(b);
    out->biWidth = int32_t(readLe32(b + 4));
    // The cast brings back the sign: bytes F0 FF FF FF give -16.
    out->biHeight = int32_t(readLe32(b + 8));
    out->biPlanes = readLe16(b + 12);
    out->biBitCount = readLe16(b + 14);
    out->biCompression = readLe32(b + 16);
    out->biSizeImage = readLe32(b + 20);
    out->biXPelsPerMeter = int32_t(readLe32(b + 24));
    out->biYPelsPerMeter = int32_t(readLe32(b + 28));
    out->biClrUsed = readLe32(b + 32);
    out->biClrImportant = readLe32(b + 36);
    return true;
}

bool WaveFormat::parse(const uint8_t* b, size_t size, WaveFormat* out) {
    if (size < kMinBytes) return false;
    out->wFormatTag = readLe16(b);
    out->nChannels = readLe16(b + 2);
    out->nSamplesPerSec = readLe32(b + 4);
    out->nAvgBytesPerSec = readLe32(b + 8);
    out->nBlockAlign = readLe16(b + 12);
    // Both bytes 14 and 15 must be present, so the field is read from 16 bytes up; with 14 or 15
    // bytes it is 0.
    out->wBitsPerSample = size > kMinBytes + 1 ? readLe16(b + 14) : 0;
    return true;
}

}  // namespace morvane
