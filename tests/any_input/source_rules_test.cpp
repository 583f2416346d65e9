// The rules the job applies to a file other than AVI, on hand-computed cases:
// where a picture of known display aspect goes on each disc, when an
// interlaced source keeps its fields, and the filter chain of a turned picture.
#include <gtest/gtest.h>

#include "base/frame_timing.h"
#include "base/job_info.h"
#include "base/picture_plan.h"
#include "container_source/picture_shaper.h"
#include "job/input_analysis.h"
#include "job/presets.h"

namespace morvane {
namespace {

// The display aspect, not the coded size, has to decide: 1440x1080 is 4:3 by its numbers, yet with
// aspect 16:9 it fills a wide DVD. The ITU row gives 720 * 12 / 11 / 576 = 1.364, which must still
// pass as 4:3 (1.333) without scaling.
TEST(PlanWithAspect, KnownAspectPlacesThePicture) {
    struct {
        const char* what;
        int32_t type;
        bool pal;
        int32_t w, h;
        // Display width over height; 0 stands for unknown.
        double aspect;
        bool scale, wide;
        // The picture's area inside the disc frame. On a 4:3 SuperVCD of 480x576, a 16:9 picture
        // keeps the width and gets 576 * (4/3) / (16/9) = 432 lines. A 9:16 picture on a 4:3 DVD
        // keeps 576 lines and gets 720 * (9/16) / (4/3) = 303.75, expected as 304.
        int32_t activeWidth, activeHeight;
    } cases[] = {
        {"16:9 PAL DVD rip stays, coded 16:9", kDvd, true, 720, 576, 16.0 / 9, false, true, 0, 0},
        {"4:3 DV stays as it is", kDvd, true, 720, 576, 4.0 / 3, false, false, 0, 0},
        {"ITU 4:3 (12:11 pixels) counts as 4:3", kDvd, true, 720, 576, 720 * 12.0 / 11 / 576,
         false, false, 0, 0},
        {"16:9 rip on SuperVCD is letter-boxed", kSuperVcd, true, 720, 576, 16.0 / 9, true, false,
         480, 432},
        {"anamorphic HDV fills a 16:9 DVD", kDvd, true, 1440, 1080, 16.0 / 9, true, true, 720, 576},
        {"turned phone video is pillar-boxed", kDvd, true, 360, 640, 9.0 / 16, true, false, 304,
         576},
        {"without an aspect the size decides", kDvd, true, 720, 576, 0, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        const PicturePlan p = planPicture(c.type, c.pal, c.w, c.h, c.aspect);
        EXPECT_EQ(p.scale, c.scale) << c.what;
        EXPECT_EQ(p.wideScreen, c.wide) << c.what;
        // Rows without scaling hold 0, 0 as filler, so the area is compared for scaled rows alone.
        if (c.scale) {
            EXPECT_EQ(p.activeWidth, c.activeWidth) << c.what;
            EXPECT_EQ(p.activeHeight, c.activeHeight) << c.what;
        }
    }
}

// Fields survive when the picture's lines and rate match the output's, as with 576 lines at 25
// going to PAL; changing the width alone does no harm. Resizing 1080 lines to 576 would mix the
// two fields, so that row expects progressive. Film keeps its own pictures on NTSC MPEG-2 outputs
// if it is not interlaced.
TEST(FieldOrder, KeptOnlyWithTheOutputsLinesAndFieldRate) {
    struct {
        const char* what;
        // container is false for an AVI. It matters for progressive sources: an AVI leaves the
        // choice to the preset, another file is coded progressive.
        bool container, interlaced, topFirst;
        // Rate code 3 goes with PAL at 25 and code 4 with NTSC at 30000/1001.
        int32_t w, h, type, rateCode;
        uint32_t rate, scale;
        int32_t expected;
    } cases[] = {
        {"DV AVI to PAL DVD keeps bottom first", false, true, false, 720, 576, kDvd, 3, 25, 1,
         kFieldsBottomFirst},
        {"DV AVI to SuperVCD: only horizontal scaling", false, true, false, 720, 576, kSuperVcd, 3,
         25, 1, kFieldsBottomFirst},
        {"DV AVI to NTSC DVD is deinterlaced", false, true, false, 720, 576, kDvd, 4, 25, 1,
         kFieldsProgressive},
        {"VideoCD has no fields", false, true, true, 720, 576, kVideoCd, 3, 25, 1,
         kFieldsProgressive},
        {"1080i to DVD is deinterlaced", true, true, true, 1920, 1080, kDvd, 3, 25, 1,
         kFieldsProgressive},
        {"NTSC tape to NTSC DVD keeps top first", true, true, true, 720, 480, kDvd, 4, 30000, 1001,
         kFieldsTopFirst},
        {"a progressive AVI stays as the preset codes it", false, false, true, 720, 576, kDvd, 3,
         25, 1, kFieldsAsPreset},
        {"a progressive file is coded progressive", true, false, true, 720, 576, kDvd, 3, 25, 1,
         kFieldsProgressive},
        {"23.976 film to NTSC DVD keeps its pictures", true, false, false, 1920, 1080, kDvd, 4,
         24000, 1001, kFieldsFilm},
        {"a 24 fps AVI to NTSC SuperVCD keeps its pictures", false, false, false, 640, 480,
         kSuperVcd, 4, 24, 1, kFieldsFilm},
        {"film to plain MPEG-2 at NTSC keeps its pictures", true, false, false, 720, 480, kMpeg2, 4,
         24000, 1001, kFieldsFilm},
        {"film to PAL DVD is progressive at 25", true, false, false, 720, 480, kDvd, 3, 24000,
         1001, kFieldsProgressive},
        {"film to NTSC VideoCD has no pulldown", false, false, false, 352, 240, kVideoCd, 4, 24000,
         1001, kFieldsAsPreset},
        {"interlaced 23.976 is no film", true, true, true, 720, 480, kDvd, 4, 24000, 1001,
         kFieldsProgressive},
    };
    // The analysis is shared state reached by reference. fieldOrderFor is handed just the plan and
    // the settings, so the source's properties have to be written here first.
    InputAnalysis& a = inputAnalysis();
    const InputAnalysis saved = a;
    for (const auto& c : cases) {
        a.containerSource = c.container;
        a.interlaced = c.interlaced;
        a.topFieldFirst = c.topFirst;
        a.width = c.w;
        a.height = c.h;
        a.videoRate = c.rate;
        a.videoScale = c.scale;
        a.videoUsable = 1;
        SettingsRecord settings{};
        settings.videoType = c.type;
        settings.frameRateCode = c.rateCode;
        // Runs after the source's rate and the settings are filled in, and before frameTiming() is
        // read below.
        timeOutputFrames(settings);
        // One aspect serves all rows, even 1920x1080, because the checks below look at field order
        // and rate, not at placement.
        const PicturePlan plan = planPicture(c.type, c.rateCode == 3, c.w, c.h, 4.0 / 3);
        EXPECT_EQ(fieldOrderFor(plan, settings), c.expected) << c.what;
        const bool film = c.expected == kFieldsFilm;
        // This is the numerator of the rate. The AVI at 24/1 also expects 24000, not 24, so film
        // is timed as 24000/1001 whichever way the source states it.
        EXPECT_EQ(frameTiming().outputRate, film ? 24000u : c.rateCode == 3 ? 25u : 30000u)
            << c.what;
    }
    // EXPECT checks do not leave the function, so a failed row still gets here and later tests
    // find the old analysis. An ASSERT in the loop would skip this.
    a = saved;
}

// One steps object is changed from case to case, so each expectation depends on the assignments
// before it.
TEST(ShapeChain, DeinterlacesBeforeTurning) {
    ShapeSteps steps;
    EXPECT_EQ(shapeFilterChain(steps), "");
    steps.rotation = 90;
    EXPECT_EQ(shapeFilterChain(steps), "transpose=clock");
    steps.rotation = 270;
    steps.mirror = true;
    // The mirror comes before the quarter turn. Swapping them would flip along the picture's other
    // axis and give a different result.
    EXPECT_EQ(shapeFilterChain(steps), "hflip,transpose=cclock");
    steps.rotation = 180;
    steps.mirror = false;
    steps.deinterlace = true;
    // bwdif needs the fields on alternate lines as they were stored; a quarter turn would make
    // them columns, so it goes first. send_frame gives one picture per frame and leaves the rate
    // alone. A half turn needs no transpose, just both flips.
    EXPECT_EQ(shapeFilterChain(steps), "bwdif=mode=send_frame:parity=auto:deint=all,hflip,vflip");
}

}  // namespace
}  // namespace morvane
