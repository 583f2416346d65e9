// The compressors the AVI can be written with, found by the FourCC or the
// audio format tag a caller asks for (FourCC compared ignoring case).
#pragma once
#include <cstdint>
#include <optional>

namespace kavelo::pipeline {

enum class VideoCodec {
    Mpeg4,  // "DIVX", "DX50", "XVID" (and "Divx"): avenc_mpeg4, MPEG-4 Part 2 ASP, written as DIVX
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

// DivX is coded at a constant quantiser, the quality of the classic "quality
// based" DivX setting: the rate control of the MPEG-4 encoder of gst-libav 1.22
// counts 65535 frames a second whatever the rate, so a bit-rate target starves
// every picture.
constexpr float kDivxQuantizer = 4.0f;

}  // namespace kavelo::pipeline
