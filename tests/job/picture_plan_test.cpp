// The disc presets' picture: which sources are scaled, to what size, where the
// picture sits between the bars, and when a DVD is coded 16:9.
#include "base/picture_plan.h"

#include <gtest/gtest.h>

#include "job/presets.h"

namespace morvane {
namespace {

TEST(PicturePlan, DiscSizeActiveAreaAndAspect) {
    struct {
        int32_t type;
        bool pal;
        int32_t w, h;
        bool scale;
        int32_t width, height, x, y, activeWidth, activeHeight;
        bool wide;
    } cases[] = {
        // Legal sizes pass unchanged; plain presets never scale.
        {kDvd, true, 720, 576, false, 720, 576, 0, 0, 0, 0, false},
        {kDvd, true, 352, 288, false, 352, 288, 0, 0, 0, 0, false},
        {kDvd, false, 704, 480, false, 704, 480, 0, 0, 0, 0, false},
        {kVideoCd, false, 352, 240, false, 352, 240, 0, 0, 0, 0, false},
        {kSuperVcd, true, 480, 576, false, 480, 576, 0, 0, 0, 0, false},
        {kDvd, true, 721, 577, false, 721, 577, 0, 0, 0, 0, false},  // coded cropped to even
        {kMpeg2, true, 1280, 720, false, 1280, 720, 0, 0, 0, 0, false},
        {kMpeg1, false, 640, 480, false, 640, 480, 0, 0, 0, 0, false},
        // 4:3 sources fill a 4:3 disc picture.
        {kDvd, true, 640, 480, true, 720, 576, 0, 0, 720, 576, false},
        {kDvd, false, 720, 576, true, 720, 480, 0, 0, 720, 480, false},  // a PAL size on NTSC
        {kSuperVcd, true, 320, 240, true, 480, 576, 0, 0, 480, 576, false},
        {kVideoCd, false, 720, 480, true, 352, 240, 0, 0, 352, 240, false},
        // 16:9 fills a 16:9 DVD, and is letter-boxed on 4:3 discs.
        {kDvd, true, 1280, 720, true, 720, 576, 0, 0, 720, 576, true},
        {kDvd, false, 1920, 1080, true, 720, 480, 0, 0, 720, 480, true},
        {kVideoCd, true, 1280, 720, true, 352, 288, 0, 36, 352, 216, false},
        {kSuperVcd, false, 1280, 720, true, 480, 480, 0, 60, 480, 360, false},
        // Wider than 16:9 is letter-boxed inside it; between 4:3 and 1.55 stays 4:3.
        {kDvd, true, 1920, 816, true, 720, 576, 0, 70, 720, 436, true},
        {kDvd, true, 1000, 700, true, 720, 576, 0, 20, 720, 536, false},
        {kDvd, true, 1550, 1000, true, 720, 576, 46, 0, 628, 576, true},  // 1.55: pillar-boxed 16:9
        // Narrower than the frame is pillar-boxed.
        {kVideoCd, true, 480, 640, true, 352, 288, 76, 0, 200, 288, false},
    };
    for (const auto& c : cases) {
        const PicturePlan p = planPicture(c.type, c.pal, c.w, c.h);
        SCOPED_TRACE(testing::Message()
                     << c.type << (c.pal ? " PAL " : " NTSC ") << c.w << "x" << c.h);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        if (!c.scale) continue;
        EXPECT_EQ(p.activeX, c.x);
        EXPECT_EQ(p.activeY, c.y);
        EXPECT_EQ(p.activeWidth, c.activeWidth);
        EXPECT_EQ(p.activeHeight, c.activeHeight);
        EXPECT_EQ(p.wideScreen, c.wide);
        // Bars are equal on both sides and end on even lines and columns.
        EXPECT_EQ(p.width - p.activeWidth, 2 * p.activeX);
        EXPECT_EQ(p.height - p.activeHeight, 2 * p.activeY);
        EXPECT_EQ(p.activeX % 2 + p.activeY % 2, 0);
    }
}

}  // namespace
}  // namespace morvane
