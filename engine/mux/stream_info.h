// What the stream scans learn about each elementary stream, and the constant
// tables of the MPEG video, MPEG audio and AC-3 syntax they need.
#pragma once
#include <cstdint>

#include "mux/timecode.h"

namespace morvane {

struct VideoStreamInfo {
    double streamLength = 0;
    uint32_t sequenceHeaders = 0;
    uint32_t sequenceEnds = 0;
    uint32_t pictures = 0;
    uint32_t gops = 0;
    uint32_t picturesByType[4] = {};  // I, P, B, D
    uint32_t bytesByType[4] = {};     // totals, then averages after the scan
    uint32_t horizontalSize = 0;
    uint32_t verticalSize = 0;
    uint32_t aspectRatioCode = 0;
    uint32_t frameRateCode = 0;
    uint32_t bitRate = 0;  // units of 400 bit/s
    uint32_t computedAverageRate = 0;
    uint32_t computedMaximumRate = 0;
    uint32_t vbvBufferSize = 0;  // units of 16 kbit
    uint32_t constrainedParametersFlag = 0;
    uint32_t detectedPulldown = 0;  // 0 none, 1 "2:3", 2 "3:2"
    uint32_t sequenceHeaderLength = 0;
    uint8_t sequenceHeader[256] = {};
    Timecode latestPts;
};

struct AudioStreamInfo {
    double streamLength = 0;
    uint32_t syncWords = 0;
    uint32_t framesUnpadded = 0;
    uint32_t framesPadded = 0;
    uint32_t frameLengthUnpadded = 0;
    uint32_t frameLengthPadded = 0;
    uint32_t layer = 0;  // 3 Layer I, 2 Layer II, 1 Layer III, 0 AC-3
    uint32_t protectionBit = 0;
    uint32_t bitrateIndex = 0;  // AC-3: the bit rate in kbit/s
    uint32_t samplingFrequency = 0;
    uint32_t mode = 0;
    uint32_t modeExtension = 0;
    uint32_t copyright = 0;
    uint32_t originalCopy = 0;
    uint32_t emphasis = 0;
};

// Frame rate by frame_rate_code 1..8 (0 for other codes).
double videoFrameRate(uint32_t code);
// 27 MHz ticks per frame of a frame_rate_code: a whole number; 0 for an unknown code.
double videoFrameTicks(uint32_t code);
double pelAspectRatio(uint32_t code);
// MPEG-1 audio bit rate in kbit/s by layer code (3 I, 2 II, 1 III) and index.
uint32_t mpegAudioBitRate(uint32_t layer, uint32_t index);
double mpegAudioFrequencyKhz(uint32_t code);  // 0 for the reserved code
uint32_t mpegAudioSamplesPerFrame(uint32_t layer);
// Bit rate (kbit/s) of an AC-3 stream, sampling frequency (kHz) and frame size
// in bytes; 0 for codes outside the tables.
uint32_t ac3BitRate(uint32_t frmsizecod);
double ac3FrequencyKhz(uint32_t fscod);
uint32_t ac3FrameBytes(uint32_t fscod, uint32_t frmsizecod);
constexpr uint32_t kAc3SamplesPerFrame = 1536;

bool isAc3(const AudioStreamInfo& a);
// LPCM: 48 kHz 16-bit samples in units of 80 sample groups (1/600 s); its
// layer code is 4, its bitrateIndex the rate in kbit/s, its mode the channels.
constexpr uint32_t kLpcmLayer = 4;
constexpr uint32_t kLpcmSamplesPerUnit = 80;
inline bool isLpcm(const AudioStreamInfo& a) { return a.layer == kLpcmLayer; }
// Ticks one audio frame lasts.
double audioFrameTicks(const AudioStreamInfo& a);
// Start of audio frame i in whole ticks, from integers: never an accumulated sum.
double audioFrameTime(const AudioStreamInfo& a, uint32_t i);
// Bit rate of an audio stream in kbit/s.
uint32_t audioKbitRate(const AudioStreamInfo& a);

}  // namespace morvane
