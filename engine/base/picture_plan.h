// The picture a disc preset demands: a source whose size is not one of the
// disc's standard sizes is scaled to the disc's full size, keeping its display
// aspect, with black bars where the shapes differ (letter- or pillar-boxed).
#pragma once
#include <cstdint>

namespace morvane {

struct PicturePlan {
    bool scale = false;                // false: the source goes through as it is
    int32_t width = 0, height = 0;     // the coded picture
    int32_t activeX = 0, activeY = 0;  // the scaled source inside it
    int32_t activeWidth = 0, activeHeight = 0;
    bool wideScreen = false;  // DVD: coded 16:9 (anamorphic)
};

// videoType: the preset type; pal: 625-line standard. Plain presets never scale.
// aspect: the source's display aspect when it is known (its sample aspect);
// 0 takes it from the size (displayAspect).
PicturePlan planPicture(int32_t videoType, bool pal, int32_t sourceWidth, int32_t sourceHeight,
                        double aspect = 0);

// A source of one of the standard PAL or NTSC sizes shows 4:3; others have square pixels.
double displayAspect(int32_t width, int32_t height);

}  // namespace morvane
