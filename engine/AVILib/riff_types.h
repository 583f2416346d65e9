// RIFF/AVI on-disk records and little-endian helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvane {

constexpr uint32_t makeFourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline uint16_t readLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t readLe64(const uint8_t* p) { return readLe32(p) | uint64_t(readLe32(p + 4)) << 32; }

// Four characters from space to '~'.
inline bool isPrintableFourcc(uint32_t fcc) {
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(fcc >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Stream number of a data chunk identifier ("01wb" -> 1), or -1.
inline int streamNumberOf(uint32_t fcc) {
    auto hex = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    int hi = hex(uint8_t(fcc)), lo = hex(uint8_t(fcc >> 8));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Palette-change chunks ("00pc") carry no frame.
inline bool isPaletteChange(uint32_t fcc) { return (fcc >> 16) == (uint32_t('p') | 'c' << 8); }

// The 56-byte AVI stream header ('strh').
struct AVIStreamHeader {
    uint32_t fccType, fccHandler, dwFlags;
    uint16_t wPriority, wLanguage;
    uint32_t dwInitialFrames, dwScale, dwRate, dwStart, dwLength, dwSuggestedBufferSize, dwQuality,
        dwSampleSize;
    int16_t rcFrame[4];

    static AVIStreamHeader parse(const uint8_t* bytes, size_t size);
};

// The main AVI header ('avih'), fields this engine reads.
struct AVIMainHeader {
    uint32_t dwMicroSecPerFrame, dwTotalFrames, dwStreams, dwWidth, dwHeight;
};

// The 140-byte stream information record of the AVI file library.
struct AVIStreamInfo {
    uint32_t fccType, fccHandler, dwFlags, dwCaps;
    uint16_t wPriority, wLanguage;
    uint32_t dwScale, dwRate, dwStart, dwLength, dwInitialFrames, dwSuggestedBufferSize, dwQuality,
        dwSampleSize;
    int32_t rcFrame[4];
    uint32_t dwEditCount, dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVIStreamInfo) == 140);

// BITMAPINFOHEADER fields (40 bytes at the start of a video 'strf').
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth, biHeight;
    uint16_t biPlanes, biBitCount;
    uint32_t biCompression, biSizeImage;
    int32_t biXPelsPerMeter, biYPelsPerMeter;
    uint32_t biClrUsed, biClrImportant;

    static constexpr size_t kBytes = 40;
    // False when fewer than 40 bytes are given.
    static bool parse(const uint8_t* bytes, size_t size, BitmapInfoHeader* out);
};

// WAVEFORMATEX fields of an audio 'strf' (bits per sample only when longer than 14 bytes).
struct WaveFormat {
    uint16_t wFormatTag, nChannels;
    uint32_t nSamplesPerSec, nAvgBytesPerSec;
    uint16_t nBlockAlign, wBitsPerSample;

    static constexpr size_t kMinBytes = 14;
    static bool parse(const uint8_t* bytes, size_t size, WaveFormat* out);
};

constexpr uint32_t kBiRgb = 0;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatMp3 = 85;

}  // namespace morvane
