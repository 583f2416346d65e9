// The compressors the AVI can be written with, found by the FourCC or the
// audio format tag a caller asks for (FourCC compared ignoring case).
#pragma once
#include <cstdint>
#include <optional>

namespace kavelo::pipeline {

enum class VideoCodec {
    Mpeg4,  // "DIVX", "DX50", "XVID" (and "Divx"): libavcodec's MPEG-4 Part 2, written as DIVX
    Mjpeg,  // "IV50" (Indeo Video 5 has no encoder here) and "MJPG": jpegenc quality 90, MJPG
};

enum class AudioCodec {
    Mp3,  // format tag 85: lamemp3enc, 192 kbit/s CBR, joint stereo
    Pcm,  // format tag 1: 16-bit PCM at the source rate
};

std::optional<VideoCodec> FindVideoCompressor(const char* fourCC);
std::optional<AudioCodec> FindAudioCompressor(int32_t formatTag);

// The element factory that does the compression.
const char* compressorElement(VideoCodec codec);
const char* compressorElement(AudioCodec codec);

// DivX is coded at 0.2 bit per pixel of the written picture, on average.
constexpr double kDivxBitsPerPixel = 0.2;

// How the compressors code, for every conversion of the process.
struct CompressorSettings {
    // 1-31: DivX at that constant quantiser (the "quality based" form) instead
    // of its bit rate; 0: at the bit rate.
    int divxQuantizer = 0;
};
CompressorSettings& compressorSettings();

}  // namespace kavelo::pipeline
