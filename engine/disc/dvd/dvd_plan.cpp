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
constexpr double kStructureBytes = 4 * 1024 * 1024;
// Per second of title: a navigation pack per half second, and the packs'
// headers and padding, about 3 % of the streams.
constexpr double kNavigationBitsPerSecond = 2 * 2048 * 8;
constexpr double kPackShare = 1.03;
// The encoder's per-GOP correction may run ahead of the average by its bank
// (40 Mbit) before it corrects; the rate leaves that much of the disc free.
constexpr double kCorrectionBankBits = 40000000;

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

DvdPlan planDvd(const DiscRequest& request, const std::vector<double>& seconds) {
    double total = 0;
    for (double s : seconds) total += s;
    const double discBytes = request.discBytes > 0 ? static_cast<double>(request.discBytes)
                                                   : static_cast<double>(kDvd5Bytes);
    const double budgetBits = std::max(0.0, (discBytes - kStructureBytes) * 8 - kCorrectionBankBits);
    const double perSecondBesideVideo =
        soundBitRate(dvdAudio(request)) * kPackShare + kNavigationBitsPerSecond;
    DvdPlan plan;
    if (total <= 0) return plan;
    const double rate = (budgetBits / total - perSecondBesideVideo) / kPackShare;
    if (rate >= kPresetMaxVideoRate) return plan;
    if (rate < kLowestVideoRate) {
        plan.fits = false;
        plan.longestSeconds =
            budgetBits / (kLowestVideoRate * kPackShare + perSecondBesideVideo);
        return plan;
    }
    plan.videoBitRate = rate;
    return plan;
}

void prepareDvdTitle(SettingsRecord& settings, const DiscRequest& request, const DvdPlan& plan) {
    if (plan.videoBitRate > 0) {
        // The encoder's per-GOP correction keeps the average and the preset's maximum;
        // the minimum pulls easy scenes up so that the disc fills.
        settings.avgBitRate = plan.videoBitRate;
        settings.minBitRate = plan.videoBitRate * 0.8;
    }
    switch (dvdAudio(request)) {
        case DiscAudio::Ac3:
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
