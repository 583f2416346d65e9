/*
 * Steers the quantiser scale so that a constant bit rate stream meets its bit budget, models the
 * decoder's buffer, and keeps bit statistics per picture. It all works on one shared RateControl
 * record: rcInitSequence clears it, rcInitGop adds a GOP's bits to R, and rcInitPicture takes a
 * target T from R. rcCalcMquant then compares the bits spent with T, rcUpdateMquant records the
 * scale used, and rcUpdatePicture feeds the outcome into the next targets. calcVbvDelay sets the
 * size bounds that the picture steps apply, and relies on the bitcnt_EOP that rcUpdatePicture
 * leaves.
 */
#include "video/rate_control.h"

#include <algorithm>
#include <cmath>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/motion_kernels.h"
#include "video/quantise.h"

namespace morvane {
namespace {

const SettingsRecord& params() { return encodingRun().params; }
double bits() { return bitcount(videoEncoder().writer); }
int32_t roundInt(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

int32_t windowLength(int32_t frameRateCode) {
    static const int32_t kLength[9] = {25, 24, 24, 25, 30, 30, 50, 60, 60};
    return frameRateCode >= 1 && frameRateCode <= 8 ? kLength[frameRateCode] : 25;
}

void resetStatistics(BitStatistics& s) {
    s = BitStatistics{};
    // Minima start high so that the first picture or window replaces them; maxima start at zero.
    // Counting begins at the writer's present position.
    s.minPictureBits = s.minWindowBits = 200000000.0;
    s.windowLength = windowLength(params().frameRateCode);
    s.previousBits = s.windowStartBits = bits();
}

// Variance of an 8x8 block read every rowStride bytes.
double blockVariance8(const uint8_t* p, int32_t rowStride) {
    // Mean of the squares less the square of the mean: 32 samples of 0 and 32 of 2 give 128 / 64 -
    // 1 = 1.
    const SampleSums s = selectedMotionKernels().blockSums8(p, rowStride);
    const double mean = static_cast<double>(s.sum) / 64.0;
    return static_cast<double>(s.squares) / 64.0 - mean * mean;
}

// The calmest block decides, so one flat corner makes a busy macroblock count as flat. The added 1
// keeps the activity above zero for the ratio in rcCalcMquant.
double macroblockActivity(const uint8_t* mb, int32_t width, bool interlaced) {
    double least = blockVariance8(mb, width);
    least = std::min(least, blockVariance8(mb + 8, width));
    least = std::min(least, blockVariance8(mb + 8 * width, width));
    least = std::min(least, blockVariance8(mb + 8 * width + 8, width));
    if (interlaced) {
        // Field blocks: alternate lines of the upper and lower halves.
        least = std::min(least, blockVariance8(mb, 2 * width));
        least = std::min(least, blockVariance8(mb + 8, 2 * width));
        // Starting one line down reads rows 1, 3 to 15, where the pair above reads rows 0, 2 to
        // 14.
        least = std::min(least, blockVariance8(mb + width, 2 * width));
        least = std::min(least, blockVariance8(mb + width + 8, 2 * width));
    }
    return 1.0 + least;
}

// The linear scale takes even values from 2 to 62, so q = 10.3 gives 20. The non-linear one is
// looked up from 2 * q, here 21.
int32_t scaleFromQ(double q, int32_t qScaleType) {
    if (qScaleType)
        return nearestNonLinearScale(
            std::clamp(static_cast<int32_t>(std::floor(2 * q + 0.5)), 1, 112));
    int32_t scale = 2 * static_cast<int32_t>(std::floor(q + 0.5));
    if (scale < 2) scale = 2;
    if (scale > 62) scale = 62;
    return scale;
}

// 90 kHz ticks per frame, exact for the standard frame rates (3003 at 29.97,
// 3753.75 at 23.976), so that decoding times never drift by a tick.
double framePeriod90kHz(const SettingsRecord& p) {
    constexpr double kTicks[9] = {0, 3753.75, 3750, 3600, 3003, 3000, 1800, 1501.5, 1500};
    // The table is used only when the code agrees with the actual rate: 29.97 * 3003 is 89999.91,
    // within 1 of 90000. Otherwise the period comes from the rate itself.
    const bool standard = p.frameRateCode >= 1 && p.frameRateCode <= 8 &&
                          std::fabs(p.frameRate * kTicks[p.frameRateCode] - 90000) < 1;
    return standard ? kTicks[p.frameRateCode] : 90000.0 / p.frameRate;
}

// picture_delay of one picture in 90 kHz ticks (frame pictures).
double pictureDelay(const PictureState& pic) {
    const SettingsRecord& p = params();
    const double frame = framePeriod90kHz(p);
    // A repeated first field adds half a frame, 4504.5 ticks in place of 3003. In a progressive
    // sequence whole frames repeat instead, and topfirst selects three showings over two.
    if (!pic.repeatfirst) return frame;
    if (p.progressiveSequence) return pic.topfirst ? 3 * frame : 2 * frame;
    return 1.5 * frame;
}

}  // namespace

double picturesPerSecond() {
    const SettingsRecord& p = params();
    return p.pulldown ? p.frameRate * 4 / 5 : p.frameRate;
}

RateControl& rateControl() {
    static RateControl rc;
    return rc;
}

void rcInitSequence() {
    RateControl& rc = rateControl();
    const SettingsRecord& p = params();
    rc = RateControl{};
    // Time to fill the whole buffer at the bit rate, in 90 kHz ticks: a size of 112 at 4,000,000
    // bits a second gives about 41288.
    rc.vbvDuration = p.vbvBufferSize * 16384.0 * 90000.0 / p.bitRate;
    rc.maxPictureBits = 999999999.0;
    rc.minPictureBits = 0;
    rc.decoding_time = 0;
    if (p.constantBitRate) {
        // A setting of zero selects the computed default, here and below. At 4,000,000 bits and 25
        // pictures a second r is 320000 and d0i 103226, which rcStartMquant turns into a linear
        // scale of 20.
        rc.r = p.reactionParameter ? p.reactionParameter : roundInt(2 * p.bitRate / picturesPerSecond());
        rc.avg_act = p.initialAvgAct ? p.initialAvgAct : 400.0;
        rc.Xi = p.initialXi ? p.initialXi : roundInt(p.bitRate * 160 / 115);
        rc.Xp = p.initialXp ? p.initialXp : roundInt(p.bitRate * 60 / 115);
        rc.Xb = p.initialXb ? p.initialXb : roundInt(p.bitRate * 42 / 115);
        rc.d0i = p.initialD0i ? p.initialD0i : roundInt(rc.r * 10 / 31.0);
        rc.d0p = p.initialD0p ? p.initialD0p : roundInt(rc.r * 10 / 31.0);
        rc.d0b = p.initialD0b ? p.initialD0b : roundInt(rc.r * 14 / 31.0);
        rc.R = 0;
    }
    resetStatistics(rc.stats);
}

void rcInitGop(int32_t np, int32_t nb) {
    RateControl& rc = rateControl();
    const SettingsRecord& p = params();
    rc.Np = np;
    rc.Nb = nb;
    // Unspent bits are dropped but a debt is carried over. Twelve pictures at 4,000,000 bits and
    // 25 a second bring 1,920,000 bits; after an overrun of 50,000 the GOP gets 1,870,000.
    if (rc.R > 0) rc.R = 0;
    rc.R += std::floor((np + nb + 1) * p.bitRate / picturesPerSecond() + 0.5);
    if (p.resetBuffersPerGop) {
        rc.d0p = p.initialD0p;
        rc.d0b = p.initialD0b;
    }
}

void rcInitPicture(const YuvFrame& current) {
    RateControl& rc = rateControl();
    const SettingsRecord& p = params();
    const VideoEncoder& e = videoEncoder();
    const int32_t type = e.picture.pict_type;
    // Held as doubles so that the ratios below are not cut to whole numbers.
    const double Xi = rc.Xi, Xp = rc.Xp, Xb = rc.Xb;
    if (type == 1) {
        // Shares R among the pictures left in proportion to their complexity, with B pictures
        // weighted down by 1.4. With R = 1,920,000, Np = 3, Nb = 8 and the default complexities
        // the divisor is 1 + 1.125 + 1.5, so T is about 529,655.
        rc.T = std::floor(rc.R / (1 + rc.Np * Xp / Xi + rc.Nb * Xb / (Xi * 1.4)) + 0.5);
        rc.d = rc.d0i;
    } else if (type == 2) {
        rc.T = std::floor(rc.R / (rc.Np + rc.Nb * Xb / (Xp * 1.4)) + 0.5);
        rc.d = rc.d0p;
    } else {
        rc.T = std::floor(rc.R / (rc.Nb + rc.Np * Xp * 1.4 / Xb) + 0.5);
        rc.d = rc.d0b;
    }
    rc.T = std::max(std::min(rc.T, rc.maxPictureBits), rc.minPictureBits);
    // Fallback target of a third of an average picture, for a spent budget or a small target that
    // would use up nearly all that is left.
    const double g = std::floor(p.bitRate / (3 * picturesPerSecond()) + 0.5);
    if (rc.R <= 0 || (rc.T / rc.R > 0.9 && rc.T < g)) rc.T = g;
    rc.S_start = bits();
    rc.Q_sum = 0;
    rc.act_sum = 0;
    const bool interlaced = !p.progressiveSequence;
    for (int32_t j = 0; j < e.mb_height2; ++j) {
        for (int32_t i = 0; i < e.mb_width; ++i) {
            const uint8_t* mb = current.plane[0] + 16 * (j * e.width + i);
            e.mbinfo[j * e.mb_width + i].activity = macroblockActivity(mb, e.width, interlaced);
        }
    }
}

int32_t rcStartMquant() {
    RateControl& rc = rateControl();
    const int32_t qScaleType = videoEncoder().picture.q_scale_type;
    int32_t scale;
    if (qScaleType) {
        scale = nearestNonLinearScale(
            std::clamp(static_cast<int32_t>(std::floor(rc.d * 62 / rc.r + 0.5)), 1, 112));
    } else {
        scale = std::clamp(2 * static_cast<int32_t>(std::floor(rc.d * 31 / rc.r + 0.5)), 2, 62);
    }
    // Gives the first rcCalcMquant of the picture a scale to compare with.
    rc.prev_mquant = scale;
    return scale;
}

int32_t rcCalcMquant(int32_t k) {
    RateControl& rc = rateControl();
    const VideoEncoder& e = videoEncoder();
    const int32_t n = e.mb_width * e.mb_height2;
    const double act = e.mbinfo[k].activity;
    // Each call adds to the sum that rcUpdatePicture averages over the picture, so call it once
    // per macroblock.
    rc.act_sum += act;
    // Bits spent beyond an even share of T raise the fullness. Halfway through a picture with d =
    // 103226, T = 529655 and 300000 bits spent it is 138398.5; with r = 320000 and average
    // activity q is 13.4, a linear scale of 26. The activity factor lies between a half for flat
    // and two for busy macroblocks.
    const double fullness = bits() - rc.S_start + rc.d - rc.T * k / n;
    const double q = fullness * 31 / rc.r * (2 * act + rc.avg_act) / (act + 2 * rc.avg_act);
    const int32_t qScaleType = e.picture.q_scale_type;
    // After a linear scale of 20 a new 24 is held at 20, while 26 is taken.
    int32_t scale = scaleFromQ(q, qScaleType);
    // Hold a coarse scale steady against small changes.
    if (!qScaleType && scale >= 7 && std::abs(scale - rc.prev_mquant) <= 4) scale = rc.prev_mquant;
    return scale;
}

void rcUpdateMquant(int32_t mquant) {
    RateControl& rc = rateControl();
    rc.prev_mquant = mquant;
    // rcUpdatePicture divides this by the macroblock count, so the mean needs one call per
    // macroblock.
    rc.Q_sum += mquant;
}

void rcUpdatePicture() {
    RateControl& rc = rateControl();
    VideoEncoder& e = videoEncoder();
    const int32_t n = e.mb_width * e.mb_height2;
    double S = bits() - rc.S_start;
    if (S < rc.minPictureBits) {
        // Zero words pad a picture that is too small for the buffer model: 100 missing bits take
        // four words. S is measured again afterwards so that the padding is charged to the budget.
        const int32_t words = static_cast<int32_t>(std::ceil((rc.minPictureBits - S) / 32));
        for (int32_t i = 0; i < words; ++i) putbits(e.writer, 0, 32);
        alignBits(e.writer);
    }
    S = bits() - rc.S_start;
    rc.R -= S;
    // Complexity is size times half the mean scale: 400,000 bits at a mean of 20 give 4,000,000.
    const int32_t X = static_cast<int32_t>(std::floor(S * 0.5 * rc.Q_sum / n + 0.5));
    // An overrun stays in d, so the next picture of this type starts with a coarser scale.
    rc.d = rc.d + S - rc.T;
    rc.avg_act = rc.act_sum / n;
    const int32_t d = static_cast<int32_t>(rc.d);
    switch (e.picture.pict_type) {
        case 1:
            rc.Xi = X;
            rc.d0i = d;
            break;
        case 2:
            rc.Xp = X;
            rc.d0p = d;
            --rc.Np;
            break;
        default:
            rc.Xb = X;
            rc.d0b = d;
            --rc.Nb;
            break;
    }
    rc.bitcnt_EOP = 8 * std::floor((bits() + 7) / 8);
}

void calcVbvDelay() {
    RateControl& rc = rateControl();
    const SettingsRecord& p = params();
    PictureState& pic = videoEncoder().picture;
    double picture_delay;
    if (pic.pict_type == 3) {
        picture_delay = pictureDelay(pic);
    } else {
        picture_delay = rc.next_ip_delay;
        rc.next_ip_delay = pictureDelay(pic);
    }
    // The first picture is decoded once the buffer is seven eighths full (14336 of 16384).
    if (rc.decoding_time == 0) picture_delay = p.vbvBufferSize * 14336.0 * 90000.0 / p.bitRate;
    const bool check = !p.noVbvCheck && !p.vbvDelayUnknown;
    const int32_t frame = videoEncoder().picture.temp_ref;
    const double bitcount = bits();
    // decoding_time still belongs to the previous picture here: its last bit must have arrived by
    // then, so this test comes before the delay is added.
    if (check && rc.bitcnt_EOP * 90000.0 / p.bitRate > rc.decoding_time) {
        ++rc.underflows;
        postDiagnostic(
            "vbv_delay underflow! (decoding_time=%.1f, t_EOP=%.1f, bitcount=%.1f, frame=%d)",
            rc.decoding_time, rc.bitcnt_EOP * 90000.0 / p.bitRate, bitcount, frame);
    }
    rc.decoding_time += picture_delay;
    double delay = std::floor(rc.decoding_time - bitcount * 90000.0 / p.bitRate);
    const double minBits =
        8 *
        std::floor((p.bitRate * ((delay - rc.vbvDuration) / 90000.0 + 2 / p.frameRate) + 7) / 8);
    rc.minPictureBits = minBits > 0 ? minBits : 0;
    // Bits that can arrive before decoding, less those already written, in whole bytes with 100
    // bits to spare.
    rc.maxPictureBits =
        8 * std::floor((p.bitRate * rc.decoding_time / 90000.0 - bitcount) / 8) - 100;
    if (!p.vbvDelayUnknown &&
        rc.decoding_time - rc.bitcnt_EOP * 90000.0 / p.bitRate > rc.vbvDuration) {
        ++rc.overflows;
        postDiagnostic(
            "vbv_delay overflow! (decoding_time=%.1f, bitcnt_EOP=%.1f, bit_rate=%.1f, "
            "vbv_buffer_size=%d, bitcount=%.1f, frame=%d)",
            rc.decoding_time, rc.bitcnt_EOP, p.bitRate, p.vbvBufferSize, bitcount, frame);
    }
    if (delay < 0) {
        postDiagnostic("vbv_delay underflow=%d, bitcount=%.1f, frame=%d",
                       static_cast<int32_t>(delay), bitcount, frame);
        ++rc.underflows;
        delay = 0;
    }
    if (delay > 65535) {
        postDiagnostic("vbv_delay overflow=%d, bitcount=%.1f, frame=%d",
                       static_cast<int32_t>(delay), bitcount, frame);
        ++rc.overflows;
        // vbv_delay is a 16-bit field, so the value is held to its range after being counted as an
        // overflow.
        delay = 0xFFFF;
    }
    rc.vbv_delay = static_cast<int32_t>(delay);
    pic.vbv_delay = rc.vbv_delay;
}

void pictureStatistics() {
    BitStatistics& s = rateControl().stats;
    const double now = bits();
    s.lastPictureBits = std::floor(now - s.previousBits);
    s.previousBits = now;
    s.minPictureBits = std::min(s.minPictureBits, s.lastPictureBits);
    s.maxPictureBits = std::max(s.maxPictureBits, s.lastPictureBits);
    // Windows follow one another without overlap; a peak that straddles two of them is split
    // between both.
    if (++s.windowPictures >= s.windowLength) {
        const double windowBits = std::floor(now - s.windowStartBits);
        s.minWindowBits = std::min(s.minWindowBits, windowBits);
        s.maxWindowBits = std::max(s.maxWindowBits, windowBits);
        s.windowPictures = 0;
        s.windowStartBits = now;
    }
}

void saveStatistics(BitStatistics& save) { save = rateControl().stats; }
// Replaces the whole record, so pictures counted since the save are forgotten.
void restoreStatistics(const BitStatistics& save) { rateControl().stats = save; }

double maxBitsPerSecond() {
    const BitStatistics& s = rateControl().stats;
    if (s.maxWindowBits > 0) return s.maxWindowBits;
    if (s.windowPictures == 0) return 0;
    // Without a finished window, 10 pictures of 1,000,000 bits in total and a window of 25 give
    // 2,500,000. The test above keeps the divisor from being zero.
    return std::floor((s.previousBits - s.windowStartBits) * s.windowLength / s.windowPictures);
}

}  // namespace morvane
