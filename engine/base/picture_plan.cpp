#include "base/picture_plan.h"

#include <algorithm>
#include <cmath>

#include "base/settings_record.h"

namespace morvane {
namespace {

constexpr double kFourThree = 4.0 / 3.0, kSixteenNine = 16.0 / 9.0;
// DVD codes sources of this display aspect or wider as 16:9.
constexpr double kWideFrom = 1.55;
// A known aspect this close (relative) to the disc's needs no scaling.
constexpr double kAspectTolerance = 0.03;

bool isStandardSize(int32_t w, int32_t h) {
    const bool width = w == 720 || w == 704 || w == 480 || w == 352;
    const bool height = h == 576 || h == 480 || h == 288 || h == 240;
    return width && height;
}

// The sizes each disc accepts as they are, for the TV standard.
bool isLegal(int32_t videoType, bool pal, int32_t w, int32_t h) {
    const int32_t full = pal ? 576 : 480, half = pal ? 288 : 240;
    switch (videoType) {
        case kVideoCd:
            return w == 352 && h == half;
        case kSuperVcd:
            return w == 480 && h == full;
        case kDvd:
            return ((w == 720 || w == 704 || w == 352) && h == full) || (w == 352 && h == half);
        default:
            return true;
    }
}

int32_t discWidth(int32_t videoType) {
    return videoType == kVideoCd ? 352 : videoType == kSuperVcd ? 480 : 720;
}

// A multiple of 4 (so that centred bars end on even lines and columns), at least 4.
int32_t roundToFour(double v, int32_t limit) {
    return std::clamp(int32_t(std::lround(v / 4)) * 4, 4, limit);
}

}  // namespace

double displayAspect(int32_t width, int32_t height) {
    if (isStandardSize(width, height)) return kFourThree;
    return height > 0 ? double(width) / height : kFourThree;
}

PicturePlan planPicture(int32_t videoType, bool pal, int32_t sourceWidth, int32_t sourceHeight,
                        double givenAspect) {
    PicturePlan p;
    p.width = sourceWidth;
    p.height = sourceHeight;
    const bool disc = videoType == kVideoCd || videoType == kSuperVcd || videoType == kDvd;
    if (!disc || sourceWidth <= 0 || sourceHeight <= 0) return p;
    const double aspect = givenAspect > 0 ? givenAspect : displayAspect(sourceWidth, sourceHeight);
    if (isLegal(videoType, pal, sourceWidth & ~1, sourceHeight & ~1)) {
        // A disc size goes through as it is when its known aspect is the disc's 4:3, or 16:9 on DVD.
        p.wideScreen = videoType == kDvd && givenAspect >= kWideFrom;
        const double coded = p.wideScreen ? kSixteenNine : kFourThree;
        if (givenAspect <= 0 || std::fabs(aspect / coded - 1) < kAspectTolerance) return p;
    }
    p.scale = true;
    p.width = discWidth(videoType);
    p.height = videoType == kVideoCd ? (pal ? 288 : 240) : (pal ? 576 : 480);
    p.wideScreen = videoType == kDvd && aspect >= kWideFrom;
    const double frameAspect = p.wideScreen ? kSixteenNine : kFourThree;
    p.activeWidth = p.width;
    p.activeHeight = p.height;
    if (aspect > frameAspect)
        p.activeHeight = roundToFour(p.height * frameAspect / aspect, p.height);
    else
        p.activeWidth = roundToFour(p.width * aspect / frameAspect, p.width);
    p.activeX = (p.width - p.activeWidth) / 2;
    p.activeY = (p.height - p.activeHeight) / 2;
    return p;
}

}  // namespace morvane
