// Fit to disc: the video rate that fills the disc once everything else that
// goes on it is counted.
#include <algorithm>

#include "disc/dvd/ac3_audio.h"
#include "disc/dvd_authoring.h"
#include "job/audio_beside_video.h"

namespace morvane {
namespace {

constexpr double kPresetMaxVideoRate = 9800000;
constexpr double kLowestVideoRate = 1500000;
// The file systems, IFOs and BUPs of a disc, with room to spare.
constexpr double kStructureBytes = 1024 * 1024;
// Per second of title: a navigation pack per half second, and the packs'
// headers and padding, about 3 % of the streams.
constexpr double kNavigationBitsPerSecond = 2 * 2048 * 8;
constexpr double kPackShare = 1.03;
// The encoder's per-GOP correction keeps each title between the minimum
// (easy scenes are pulled up to it) and the average plus its starting
// credit, which is this share of the title; the plan keeps that share free.
constexpr double kMinimumShare = 0.97;
constexpr double kCreditShare = 0.02;
constexpr double kFullCredit = 40000000;

double soundBitRate(DiscAudio audio) {
    switch (audio) {
        case DiscAudio::Ac3:
            return 192000;
        case DiscAudio::Lpcm:
            return 48000.0 * 2 * 16;
        default:
            return 224000;  // the DVD preset's Layer II
    }
}

}  // namespace

DiscAudio dvdAudio(const DiscRequest& request) {
    if (request.audio != DiscAudio::Default) return request.audio;
    return request.tvStandard ? DiscAudio::Mpeg : DiscAudio::Ac3;
}

namespace {

double discBits(const DiscRequest& request) {
    const double bytes = request.discBytes > 0 ? static_cast<double>(request.discBytes)
                                               : static_cast<double>(kDvd5Bytes);
    return (bytes - kStructureBytes) * 8 * (1 - kCreditShare);
}

double besideVideo(const DiscRequest& request) {
    return soundBitRate(dvdAudio(request)) * kPackShare + kNavigationBitsPerSecond;
}

double rateFor(const DiscRequest& request, double bits, double seconds) {
    return (bits / seconds - besideVideo(request)) / kPackShare;
}

}  // namespace

DvdPlan planDvd(const DiscRequest& request, const std::vector<double>& seconds) {
    double total = 0;
    for (double s : seconds) total += s;
    DvdPlan plan;
    if (total <= 0) return plan;
    const double bits = discBits(request);
    const double rate = rateFor(request, bits, total);
    if (rate >= kPresetMaxVideoRate) return plan;
    if (rate < kLowestVideoRate) {
        plan.fits = false;
        plan.longestSeconds = bits / (kLowestVideoRate * kPackShare + besideVideo(request));
        return plan;
    }
    plan.videoBitRate = rate;
    return plan;
}

double planRemainingRate(const DiscRequest& request, const std::vector<double>& seconds,
                         size_t first, double usedBytes) {
    double rest = 0;
    for (size_t i = first; i < seconds.size(); ++i) rest += seconds[i];
    if (rest <= 0) return kLowestVideoRate;
    const double rate = rateFor(request, discBits(request) - usedBytes * 8, rest);
    return std::clamp(rate, kLowestVideoRate, kPresetMaxVideoRate);
}

void prepareDvdTitle(SettingsRecord& settings, const DiscRequest& request, double videoBitRate,
                     double seconds) {
    if (videoBitRate > 0) {
        settings.avgBitRate = videoBitRate;
        settings.minBitRate = videoBitRate * kMinimumShare;
        settings.rateBankBits = static_cast<int32_t>(
            std::clamp(videoBitRate * seconds * kCreditShare, 1.0, kFullCredit));
    }
    switch (dvdAudio(request)) {        case DiscAudio::Ac3:
            setAudioCoder(encodeAc3Audio);
            break;
        case DiscAudio::Lpcm:
            setAudioCoder(encodeLpcmAudio);
            break;
        default:
            setAudioCoder(nullptr);
    }
}

}  // namespace morvane
