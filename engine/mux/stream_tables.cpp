/*
 * Answers lookups of video and audio header codes from constant tables and derives audio frame
 * durations and start times from them. The lookups test the code before indexing and return 0 when
 * it lies outside the table, so callers can treat 0 as unknown. The audio functions first choose
 * between LPCM, AC-3 and MPEG by the layer code, since the other fields change meaning with it.
 */
#include <cmath>

#include "mux/stream_info.h"
#include "mux/timecode.h"

namespace morvane {
namespace {

// Entry 0 fills the place of the forbidden code, so the code is the index.
constexpr double kFrameRates[9] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                   50, 60000.0 / 1001, 60};
constexpr double kAspect[15] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015};
// Rows follow the reversed layer code, row = code - 1. Column 0 is the free format and has no
// rate; index 15 has no column.
constexpr uint32_t kAudioRates[3][15] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // Layer II
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}};  // Layer I
constexpr double kAudioFrequencies[3] = {44.1, 48, 32};
constexpr uint32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
// The order differs from kAudioFrequencies: code 0 is 48 kHz here but 44.1 kHz for MPEG audio.
constexpr double kAc3Frequencies[3] = {48, 44.1, 32};
// 16-bit words per AC-3 frame by fscod and frmsizecod / 2.
constexpr uint32_t kAc3Words[3][19] = {
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253,
     1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728,
     1920}};

}  // namespace

double videoFrameRate(uint32_t code) { return code >= 1 && code <= 8 ? kFrameRates[code] : 0; }

double videoFrameTicks(uint32_t code) {
    // 27 MHz x 1001 / 24000 and the like are whole numbers for every code.
    constexpr double kTicks[9] = {0,      1126125, 1125000, 1080000, 900900,
                                  900000, 540000,  450450,  450000};
    return code >= 1 && code <= 8 ? kTicks[code] : 0;
}
double pelAspectRatio(uint32_t code) { return code >= 1 && code <= 14 ? kAspect[code] : 0; }

uint32_t mpegAudioBitRate(uint32_t layer, uint32_t index) {
    // This also turns away the AC-3 code 0, for which layer - 1 would wrap, and the LPCM code 4.
    if (layer < 1 || layer > 3 || index > 14) return 0;
    return kAudioRates[layer - 1][index];
}

double mpegAudioFrequencyKhz(uint32_t code) { return code < 3 ? kAudioFrequencies[code] : 0; }

uint32_t mpegAudioSamplesPerFrame(uint32_t layer) {
    return layer == 3 ? 384 : layer == 2 ? 1152 : 0;
}

uint32_t ac3BitRate(uint32_t frmsizecod) {
    // Codes come in pairs that share a rate: 20 and 21 both select entry 10, 192 kbit/s.
    return frmsizecod / 2 < 19 ? kAc3Rates[frmsizecod / 2] : 0;
}

double ac3FrequencyKhz(uint32_t fscod) { return fscod < 3 ? kAc3Frequencies[fscod] : 0; }

uint32_t ac3FrameBytes(uint32_t fscod, uint32_t frmsizecod) {
    if (fscod > 2 || frmsizecod / 2 >= 19) return 0;
    // At 44.1 kHz the odd code of a pair has one word more: code 20 is 417 words or 834 bytes,
    // code 21 is 836 bytes.
    uint32_t extra = fscod == 1 ? (frmsizecod & 1) : 0;
    return (kAc3Words[fscod][frmsizecod / 2] + extra) * 2;
}

bool isAc3(const AudioStreamInfo& a) { return a.layer == 0; }

double audioFrameTicks(const AudioStreamInfo& a) {
    // 80 samples at 48 kHz last 45000 ticks; an AC-3 frame at 48 kHz lasts 864000.
    if (isLpcm(a)) return kLpcmSamplesPerUnit / 48.0 * kTicksPerMs;
    if (isAc3(a)) return kAc3SamplesPerFrame / ac3FrequencyKhz(a.samplingFrequency) * kTicksPerMs;
    return mpegAudioSamplesPerFrame(a.layer) / mpegAudioFrequencyKhz(a.samplingFrequency) *
           kTicksPerMs;
}

double audioFrameTime(const AudioStreamInfo& a, uint32_t i) {
    const uint64_t samples = isLpcm(a)  ? kLpcmSamplesPerUnit
                             : isAc3(a) ? kAc3SamplesPerFrame
                                        : mpegAudioSamplesPerFrame(a.layer);
    const double khz = isLpcm(a)  ? 48.0
                       : isAc3(a) ? ac3FrequencyKhz(a.samplingFrequency)
                                  : mpegAudioFrequencyKhz(a.samplingFrequency);
    // 44.1 has no exact binary form, so the product is rounded to get exactly 44100.
    const auto hz = static_cast<uint64_t>(std::llround(khz * 1000));
    if (hz == 0) return 0;
    // i x samples x 27 MHz / rate in integers, rounded once.
    const uint64_t product = uint64_t(i) * samples * 27000000;
    // Adding half the divisor rounds to the nearest tick. Frame 1 of Layer II at 44.1 kHz is
    // 705306.12 ticks, giving 705306; summing that rounded length would drift by 0.12 tick per
    // frame.
    return static_cast<double>((product + hz / 2) / hz);
}

uint32_t audioKbitRate(const AudioStreamInfo& a) {
    return isAc3(a) || isLpcm(a) ? a.bitrateIndex : mpegAudioBitRate(a.layer, a.bitrateIndex);
}

}  // namespace morvane
