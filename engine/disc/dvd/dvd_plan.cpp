// Fit to disc: one model of what a title takes on the disc at a video rate,
// for the plan, its refusal and the corrections after each title is measured.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/progress.h"
#include "disc/dvd/ac3_audio.h"
#include "disc/dvd_authoring.h"
#include "job/audio_beside_video.h"
#include "video/setup.h"

namespace morvane {
namespace {

constexpr double kPresetMaxVideoRate = 9800000;
constexpr double kLowestVideoRate = 1500000;
// The file systems (about 550 kB), IFOs and BUPs, with room to spare.
constexpr double kStructureBytes = 768 * 1024;
constexpr double kStructureBytesPerTitle = 32 * 1024;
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
// A measured disc is done between these shares of its size; a correction
// aims between them.
constexpr double kLowestFill = 0.95;
constexpr double kAimedFill = 0.98;
// A title that came out this much over the rate it was given could not come
// down to it: even the coarsest quantiser was too fine for it, and its
// matrices must change. Its bytes change slowly with them (macroblock
// headers and DC terms stay), so they change by the bytes' factor to this
// power: generous, since the rate control takes over once they are coarse
// enough.
constexpr double kSaturatedShare = 1.05;
constexpr double kMatrixPower = 6, kLeastMatrixPower = 1, kMostMatrixPower = 8;
constexpr double kLeastMatrixScale = 0.5, kMostMatrixScale = 16, kCoarseDcScale = 4;
// A title whose bytes moved less than this share of its rate's change, at
// the same matrices, does not follow its rate either.
constexpr double kLeastResponse = 0.25;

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

int64_t dvdDiscBytes(const DiscRequest& request) {
    return request.discBytes > 0 ? request.discBytes : kDvd5Bytes;
}

namespace {

double discSize(const DiscRequest& request) { return double(dvdDiscBytes(request)); }

// What the titles' program files may take: the disc less its file systems
// and IFOs (never below nothing).
double capacityBytes(const DiscRequest& request, size_t titles) {
    const double structure = kStructureBytes + kStructureBytesPerTitle * double(titles);
    return std::max(0.0, discSize(request) - structure);
}

double besideVideo(const DiscRequest& request) {
    return soundBitRate(dvdAudio(request)) * kPackShare + kNavigationBitsPerSecond;
}

// Bytes per second of a title coded at this video rate.
double bytesPerSecond(const DiscRequest& request, double videoRate) {
    return (videoRate * kPackShare + besideVideo(request)) / 8;
}

double rateFor(const DiscRequest& request, double bytes, double seconds) {
    return (bytes * 8 * (1 - kCreditShare) / seconds - besideVideo(request)) / kPackShare;
}

double codedRate(const FitTitle& t) { return t.rate > 0 ? t.rate : kPresetMaxVideoRate; }

// Bytes of a title's sound and navigation, which its video rate leaves as they are.
double fixedBytes(const DiscRequest& request, const FitTitle& t) {
    return besideVideo(request) * t.seconds / 8;
}

// Its video bytes against those its rate promised.
double rateShare(const DiscRequest& request, const FitTitle& t) {
    const double video = double(t.bytes) - fixedBytes(request, t);
    return video / (codedRate(t) * kPackShare * t.seconds / 8);
}

bool missedItsShare(const DiscRequest& request, const FitTitle& t, bool over) {
    const double planned = bytesPerSecond(request, codedRate(t)) * t.seconds;
    return over ? double(t.bytes) > planned : double(t.bytes) < planned;
}

bool unresponsive(const FitTitle& t) {
    if (t.lastBytes <= 0 || t.bytes <= 0 || t.lastScale != t.matrixScale || t.lastRate <= 0 ||
        t.lastRate == codedRate(t))
        return false;
    return std::abs(std::log(double(t.bytes) / double(t.lastBytes))) <
           kLeastResponse * std::abs(std::log(codedRate(t) / t.lastRate));
}

// The coder could not follow the title's rate down: only its matrices move it.
bool saturated(const DiscRequest& request, const FitTitle& t) {
    return rateShare(request, t) > kSaturatedShare || unresponsive(t);
}

// A title can take more bytes through its matrices when it is saturated or
// they were made coarser, else when its rate can rise (a coder that landed
// under its rate lands under a higher one in proportion).
bool canRise(const DiscRequest& request, const FitTitle& t) {
    if (saturated(request, t)) return t.matrixScale > kLeastMatrixScale;
    return t.matrixScale > 1 || (t.rate > 0 && t.rate < kPresetMaxVideoRate);
}

bool canFall(const DiscRequest& request, const FitTitle& t) {
    return t.matrixScale < kMostMatrixScale || !saturated(request, t);
}

// The titles a correction codes again: those that missed their share in the
// direction of the miss; all that can move when none did.
std::vector<size_t> titlesToCorrect(const DiscRequest& request, const std::vector<FitTitle>& titles,
                                    bool over) {
    std::vector<size_t> missed, movable;
    for (size_t i = 0; i < titles.size(); ++i) {
        const FitTitle& t = titles[i];
        if (!(over ? canFall(request, t) : canRise(request, t))) continue;
        movable.push_back(i);
        if (missedItsShare(request, t, over)) missed.push_back(i);
    }
    return missed.empty() ? movable : missed;
}

// How strongly a title's video bytes fall as its matrices grow: measured
// between its last two codings when only their matrices differed (within
// bounds), else the usual guess.
double matrixPower(const DiscRequest& request, const FitTitle& t) {
    if (t.lastScale <= 0 || t.lastScale == t.matrixScale || t.lastEightBitDc != t.eightBitDc)
        return kMatrixPower;
    FitTitle last = t;
    last.bytes = t.lastBytes;
    const double now = double(t.bytes) - fixedBytes(request, t);
    const double before = double(last.bytes) - fixedBytes(request, last);
    if (now <= 0 || before <= 0) return kMatrixPower;
    const double slope = std::log(now / before) / std::log(t.matrixScale / t.lastScale);
    return slope < 0 ? std::clamp(-1 / slope, kLeastMatrixPower, kMostMatrixPower) : kMatrixPower;
}

// A title's next rate and matrices for its bytes scaled by `factor`: the
// matrices change too when its coder could not follow its rate (down, or up
// with coarser matrices).
void correctTitle(const DiscRequest& request, FitTitle& t, double factor) {
    const bool matrices =
        saturated(request, t) || (rateShare(request, t) < kLowestFill && t.matrixScale > 1);
    const double power = matrixPower(request, t);
    t.lastRate = codedRate(t);
    t.lastBytes = t.bytes;
    t.lastScale = t.matrixScale;
    if (matrices)
        t.matrixScale = std::clamp(t.matrixScale * std::pow(factor, -power), kLeastMatrixScale,
                                   kMostMatrixScale);
    t.lastEightBitDc = t.eightBitDc;
    // Once needed, 8-bit DC terms stay: the matrices then move the bytes smoothly.
    t.eightBitDc = t.eightBitDc || t.matrixScale >= kCoarseDcScale;
    t.rate = std::min(t.lastRate * factor, kPresetMaxVideoRate);
    t.again = true;
}

}  // namespace

DvdPlan planDvd(const DiscRequest& request, const std::vector<double>& seconds) {
    double total = 0;
    for (double s : seconds) total += s;
    DvdPlan plan;
    if (total <= 0) return plan;
    const double capacity = capacityBytes(request, seconds.size());
    const double rate = rateFor(request, capacity, total);
    plan.discBytes =
        std::min(discSize(request),
                 discSize(request) - capacity +
                     total * bytesPerSecond(request, std::min(rate, kPresetMaxVideoRate)));
    if (rate >= kPresetMaxVideoRate) return plan;
    if (rate < kLowestVideoRate) {
        plan.fits = false;
        plan.longestSeconds =
            capacity * (1 - kCreditShare) / bytesPerSecond(request, kLowestVideoRate);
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
    const double rate = rateFor(request, capacityBytes(request, seconds.size()) - usedBytes, rest);
    return std::clamp(rate, kLowestVideoRate, kPresetMaxVideoRate);
}

FitVerdict correctFit(const DiscRequest& request, std::vector<FitTitle>& titles,
                      int64_t imageBytes) {
    const double disc = discSize(request);
    const double image = double(imageBytes);
    for (size_t i = 0; i < titles.size(); ++i) {
        titles[i].again = false;
        postDiagnostic("Title %zu: %lld bytes, %.3f of what its rate promised.", i + 1,
                       static_cast<long long>(titles[i].bytes), rateShare(request, titles[i]));
    }
    if (image <= disc && image >= kLowestFill * disc) return FitVerdict::Fits;
    const bool over = image > disc;
    const FitVerdict giveUp = over ? FitVerdict::Overflows : FitVerdict::Fits;
    const std::vector<size_t> chosen = titlesToCorrect(request, titles, over);
    if (chosen.empty()) return giveUp;
    double structure = image, kept = 0, video = 0;
    for (const FitTitle& t : titles) structure -= double(t.bytes);
    std::vector<bool> moving(titles.size());
    for (size_t i : chosen) moving[i] = true;
    for (size_t i = 0; i < titles.size(); ++i) {
        const double fixed = fixedBytes(request, titles[i]);
        kept += moving[i] ? fixed : double(titles[i].bytes);
        video += moving[i] ? double(titles[i].bytes) - fixed : 0;
    }
    const double budget = kAimedFill * disc - structure - kept;
    if (budget <= 0 || video <= 0) return giveUp;
    for (size_t i : chosen) correctTitle(request, titles[i], budget / video);
    return FitVerdict::CodeAgain;
}

double secondsThatFit(const DiscRequest& request, const std::vector<FitTitle>& titles,
                      int64_t imageBytes) {
    double seconds = 0, bytes = 0;
    for (const FitTitle& t : titles) {
        seconds += t.seconds;
        bytes += double(t.bytes);
    }
    if (bytes <= 0) return 0;
    const double structure = std::max(0.0, double(imageBytes) - bytes);
    return std::max(0.0, discSize(request) - structure) * seconds / bytes;
}

std::string scaleQuantisation(SettingsRecord& settings, const std::string& folder,
                              const FitTitle& fit) {
    // Far coarser matrices leave little but the intra DC terms: code them in 8 bits.
    if (fit.eightBitDc) settings.intraDcPrecision = 0;
    const double scale = fit.matrixScale;
    if (scale == 1) return {};
    const std::string intra = folder + "/intra-matrix.txt", inter = folder + "/inter-matrix.txt";
    if (intra.size() >= sizeof settings.intraMatrixFile)
        return "the work folder's name is too long";
    for (const auto& [path, matrix] :
         {std::pair{intra, kDefaultIntraMatrix}, std::pair{inter, kBuiltInNonIntraMatrix}}) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return systemReason(errno);
        for (int i = 0; i < 64; ++i) {
            // The intra DC entry stays 8, as MPEG-2 requires.
            const double v = matrix == kDefaultIntraMatrix && i == 0 ? 8 : matrix[i] * scale;
            std::fprintf(f, "%d\n", int(std::clamp(std::round(v), 1.0, 255.0)));
        }
        if (std::fclose(f) != 0) return systemReason(errno);
    }
    std::snprintf(settings.intraMatrixFile, sizeof settings.intraMatrixFile, "%s", intra.c_str());
    std::snprintf(settings.nonIntraMatrixFile, sizeof settings.nonIntraMatrixFile, "%s",
                  inter.c_str());
    return {};
}

void prepareDvdTitle(SettingsRecord& settings, const DiscRequest& request, double videoBitRate,
                     double seconds) {
    settings.multiplexLoneStream = 1;  // a title without sound is still a program stream
    if (videoBitRate > 0) {
        settings.avgBitRate = videoBitRate;
        settings.minBitRate = videoBitRate * kMinimumShare;
        settings.rateBankBits = static_cast<int32_t>(
            std::clamp(videoBitRate * seconds * kCreditShare, 1.0, kFullCredit));
    }
    switch (dvdAudio(request)) {
        case DiscAudio::Ac3:
            setAudioCoder(encodeAc3Audio);
            break;
        case DiscAudio::Lpcm:
            settings.lpcmAudio = 1;
            setAudioCoder(encodeLpcmAudio);
            break;
        default:
            setAudioCoder(nullptr);
    }
}

}  // namespace morvane
