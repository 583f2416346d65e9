// TM5 rate control, the VBV model with vbv_delay and picture bounds, and the
// per-picture bit statistics with their one-second maximum.
#pragma once
#include <cstdint>

#include "video/yuv_frame.h"

namespace morvane {

struct BitStatistics {
    double lastPictureBits;
    double minPictureBits, maxPictureBits;
    int32_t windowPictures, windowLength;
    double windowStartBits;
    double minWindowBits, maxWindowBits;
    double previousBits;  // bit count at the previous call
};

struct RateControl {
    int32_t Xi, Xp, Xb, r, d0i, d0p, d0b;
    double R;
    int32_t Np, Nb;
    double T, d, S_start, Q_sum, act_sum, avg_act;
    int32_t prev_mquant;
    double minPictureBits, maxPictureBits;
    // VBV model
    double decoding_time, next_ip_delay, bitcnt_EOP, vbvDuration;
    int32_t vbv_delay;
    int32_t underflows, overflows;
    BitStatistics stats;
};

RateControl& rateControl();

// Coded pictures a second: the frame rate, or four fifths of it for film
// with pulldown (four pictures show for five frames).
double picturesPerSecond();

void rcInitSequence();
void rcInitGop(int32_t np, int32_t nb);
void rcInitPicture(const YuvFrame& current);
int32_t rcStartMquant();
int32_t rcCalcMquant(int32_t k);
void rcUpdateMquant(int32_t mquant);
void rcUpdatePicture();
// Computes vbv_delay for the picture about to be written (constant bit rate).
void calcVbvDelay();

// Called after every coded picture, in every mode.
void pictureStatistics();
void saveStatistics(BitStatistics& save);
void restoreStatistics(const BitStatistics& save);
// Largest bits over any one-second window; a stream shorter than one window
// is measured by its pictures scaled to one second.
double maxBitsPerSecond();

}  // namespace morvane
