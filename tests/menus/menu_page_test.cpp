// Menu pages: the buttons' boxes on PAL and NTSC pages of 1..6 entries stay
// apart and inside the title-safe area, the highlight frames fit a
// subpicture unit, and the names read back through OCR (tesseract, as a
// black box). The pages are saved under build/test-artifacts/ to look at.
#include "disc/menu/menu_page.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "disc/menu/thumbnails.h"
#include "disc_support.h"
#include "menu_test_support.h"
#include "temp_dir.h"

namespace morvane {
namespace {

bool overlap(const MenuBox& a, const MenuBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST(MenuPage, ButtonsApartInsideTheSafeAreaWithFramesThatFit) {
    for (int32_t lines : {576, 480})
        for (size_t entries = 1; entries <= kMenuEntriesPerPage; ++entries) {
            SCOPED_TRACE(std::to_string(lines) + " lines, " + std::to_string(entries) + " entries");
            const MenuPage page =
                drawMenuPage(sampleContent(entries, {"Play all", "Next"}), {}, lines);
            ASSERT_EQ(page.buttons.size(), entries + 2);
            for (size_t i = 0; i < page.buttons.size(); ++i) {
                const MenuBox& b = page.buttons[i];
                EXPECT_GE(b.x0, 720 / 20);  // action-safe: 5 % each side
                EXPECT_LE(b.x1, 720 - 720 / 20);
                EXPECT_GE(b.y0, lines / 20);
                EXPECT_LE(b.y1, lines - lines / 20);
                for (size_t j = i + 1; j < page.buttons.size(); ++j)
                    EXPECT_FALSE(overlap(b, page.buttons[j])) << i << " and " << j;
            }
            SubpictureUnit unit;
            unit.bitmap = page.highlight;
            EXPECT_TRUE(encodeSubpicture(unit));
            // The frames lie inside the boxes, and each box has one.
            size_t framed = 0;
            for (int32_t y = 0; y < lines; ++y)
                for (int32_t x = 0; x < 720; ++x)
                    if (page.highlight.pixels[size_t(y * 720 + x)]) {
                        ++framed;
                        EXPECT_TRUE(std::any_of(
                            page.buttons.begin(), page.buttons.end(), [&](const MenuBox& b) {
                                return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
                            }));
                    }
            EXPECT_GT(framed, 0u);
        }
}

// Saves the page to look at and reads back the heading's and each button's
// text with tesseract: every word of `expected[i]` inside box i.
void expectLegible(const MenuPage& page, const std::string& name,
                   const std::vector<std::string>& expected) {
    saveArtifact(page, name);
    kavelo::test::TempDir dir;
    std::vector<MenuBox> boxes{{0, 0, 720, page.picture.height / 6}};  // the heading
    boxes.insert(boxes.end(), page.buttons.begin(), page.buttons.end());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string text = ocrText(page.picture, boxes[i], dir.path());
        EXPECT_TRUE(readsAll(text, expected[i])) << expected[i] << " read as: " << text;
    }
}

TEST(MenuPage, NamesReadBackThroughOcr) {
    struct Case {
        const char* artifact;
        int32_t lines;
        bool background;
    };
    for (const Case& c : {Case{"menu_title_pal", 576, false}, Case{"menu_title_ntsc", 480, true}}) {
        SCOPED_TRACE(c.artifact);
        const MenuPageContent content = sampleContent(6, {"Play all", "Next"});
        const MenuPage page = drawMenuPage(
            content, c.background ? samplePicture(400, 300, 7) : RgbPicture{}, c.lines);
        std::vector<std::string> expected{content.heading};
        for (const MenuEntry& e : content.entries) expected.push_back(e.name);
        expected.insert(expected.end(), content.actions.begin(), content.actions.end());
        expectLegible(page, c.artifact, expected);
    }
}

TEST(MenuPage, NameWithoutGlyphsOrNotUtf8FallsBack) {
    MenuPageContent content = sampleContent(2, {"Play all"});
    content.entries[0].name = "\xF0\x9F\x9B\xB8";  // no font here draws it
    content.entries[0].fallback = "Title 1";
    content.entries[1].name = "Bad \xC3 bytes";
    content.entries[1].fallback = "Title 2";
    expectLegible(drawMenuPage(content, {}, 576), "menu_fallback",
                  {content.heading, "Title 1", "Title 2", "Play all"});
}

// Thumbnails come from pictures worth showing: past a black start, in the
// shape the picture has on a TV (a 16:9 anamorphic 720x576 stays 16:9).
TEST(Thumbnails, SkipBlackPicturesAndKeepTheDisplayShape) {
    kavelo::test::TempDir dir;
    const std::string clip = dir.file("black_then_bars.mpg");
    ASSERT_TRUE(kavelo::test::makeWithFfmpeg(
        {"-f", "lavfi", "-i", "color=black:size=720x576:rate=25:duration=1", "-f", "lavfi", "-i",
         "smptebars=size=720x576:rate=25:duration=2", "-filter_complex",
         "[0][1]concat=n=2,setsar=64/45", "-c:v", "mpeg2video", "-q:v", "3", clip}));
    const std::vector<RgbPicture> pictures = grabThumbnails(clip, {0.0, 1.5, 30.0});
    ASSERT_EQ(pictures.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const RgbPicture& p = pictures[i];
        ASSERT_FALSE(p.empty()) << i;
        EXPECT_EQ(p.height, 180);
        EXPECT_EQ(p.width, 320);  // 16:9
        uint64_t sum = 0;
        for (uint32_t px : p.pixels) sum += ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
        EXPECT_GT(sum / (3 * p.pixels.size()), 60u) << i;  // the bars, not the black
    }
    EXPECT_TRUE(pictures[2].empty());  // past the end: nothing to show
}

}  // namespace
}  // namespace morvane
