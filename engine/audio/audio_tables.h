// Constant tables of MPEG-1 audio Layers I and II: bit rates, sampling
// frequencies, scale factors and the quantisation classes.
#pragma once
#include <cstdint>

namespace morvane {

constexpr int kSubbands = 32;
constexpr int kScaleFactorCount = 63;  // indices 0..62; entry 63 is only a floor

// Bit rate in kbit/s by layer (1..3) and bit-rate index 0..14; index 0 is free format.
int32_t audioBitRate(int32_t layer, int32_t index);
// Sampling frequency in kHz by header index 0..2 (44.1, 48, 32).
extern const double kSamplingFrequencyKhz[4];

// 2^(1 - i/3) as tabulated (14 decimals), then 1E-20.
extern const double kScaleFactorTable[kScaleFactorCount + 1];

// A quantisation class of Layer II: levels, A, B, sign position.
struct QuantClass {
    int32_t levels;
    double a;
    double b;
    int32_t signPosition;
};
constexpr int kQuantClassCount = 17;
extern const QuantClass kQuantClasses[kQuantClassCount];
// snr[0] is "no allocation"; class c has snr[c + 1].
extern const double kClassSnr[kQuantClassCount + 1];

// Layer I: SNR by allocation value 0..14 and the class behind value 1..14.
extern const double kLayer1Snr[15];
extern const int kLayer1Class[15];  // entry 0 unused

// First subband of the joint region by mode_extension 0..3.
extern const int kJointBound[4];
// Scale factors sent by selection information value 0..3.
extern const int kScaleFactorsSent[4];

}  // namespace morvane
