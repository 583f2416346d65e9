// The skins skin-painter ships: every file a skin needs, as 24-bit BMPs, with
// each button inside the window's outline and distinct outlines per skin.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "controls/image_list.h"
#include "gui_fixture.h"
#include "program_folder.h"
#include "shape_region.h"
#include "skin_files.h"
#include "temp_dir.h"

namespace plovex {
namespace {

// Bits per pixel from the BMP header (file header 14 bytes, then the info
// header whose bit count sits at offset 14 of it).
int BitsPerPixel(const std::string& path) {
    const std::string bytes = kavelo::test::readFile(path);
    // Bytes 28 and 29 are read below, so a shorter file gives -1, which can never equal the 24 the
    // test expects.
    if (bytes.size() < 30 || bytes.compare(0, 2, "BM") != 0) return -1;
    // The count is stored low byte first: 24 then 0 gives 24. The casts to uint8_t keep a byte
    // above 127 from turning negative where char is signed.
    return static_cast<uint8_t>(bytes[28]) | static_cast<uint8_t>(bytes[29]) << 8;
}

class ShippedSkinTest : public ::testing::TestWithParam<int> {
protected:
    // Runs before each test body, so the override is in place by the time Folder() asks for the
    // path.
    void SetUp() override { OverrideProgramFolder(test::BuildBin()); }
    QString Folder() const { return SkinFolderPath(GetParam()); }
};

TEST_P(ShippedSkinTest, HasEveryFileAs24BitBmp) {
    for (const char* name : {"face.bmp", "welcome.bmp", "ctrl1.bmp", "ctrl2.bmp", "ctrl3.bmp",
                             "ctrl4.bmp", "ctrl5.bmp", "ctrl6.bmp", "ctrl7.bmp", "ctrl8.bmp",
                             "ctrl9.bmp", "ctrl10.bmp", "ctrl12.bmp"}) {
        EXPECT_EQ(BitsPerPixel((Folder() + "/" + name).toStdString()), 24) << name;
    }
    // A file that cannot be loaded gives a null image of size 0x0, so the size checks also fail
    // for an unreadable picture.
    const QImage face(Folder() + "/face.bmp");
    EXPECT_EQ(face.size(), QSize(490, 239));
    EXPECT_EQ(QImage(Folder() + "/welcome.bmp").size(), QSize(320, 240));
}

TEST_P(ShippedSkinTest, ElevenButtonsOfFourFramesInsideTheOutline) {
    const QRegion outline = BuildShapeRegion(QImage(Folder() + "/face.bmp"));
    const auto entries = ReadControls(Folder() + "/skin.ini");
    std::set<int> numbers;
    // With no entries the loop body is skipped without a failure; the comparison of the numbers
    // after the loop catches that.
    for (const ControlEntry& e : entries) {
        numbers.insert(e.number);
        const QImage strip(StripFile(Folder(), e.number));
        // Stops the test here, because a null strip has width 0, which would pass the check for a
        // multiple of four and give an empty button.
        ASSERT_FALSE(strip.isNull()) << e.number;
        EXPECT_EQ(strip.width() % 4, 0) << e.number;
        // The strip holds four equal frames side by side, so a strip 200 pixels wide makes a
        // button 50 wide.
        const QRect button(e.x, e.y, strip.width() / 4, strip.height());
        // QRect's corners are inclusive: a button at x 10 with width 50 has its right corners at x
        // 59. The points tested are therefore the button's own outermost pixels, not the ones just
        // past them.
        for (const QPoint& corner :
             {button.topLeft(), button.topRight(), button.bottomLeft(), button.bottomRight()}) {
            EXPECT_TRUE(outline.contains(corner)) << "button " << e.number;
        }
        // Frames differ: normal, pressed and mouse over are three looks.
        const QImage normal = strip.copy(0, 0, button.width(), button.height());
        // The second frame begins one button width into the strip, and the third at two widths.
        const QImage pressed = strip.copy(button.width(), 0, button.width(), button.height());
        const QImage hover = strip.copy(2 * button.width(), 0, button.width(), button.height());
        EXPECT_NE(normal, pressed) << e.number;
        EXPECT_NE(normal, hover) << e.number;
    }
    EXPECT_EQ(numbers, std::set<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The parameter is the skin number that Folder() hands to SkinFolderPath.
INSTANTIATE_TEST_SUITE_P(Skins, ShippedSkinTest, ::testing::Values(0, 1, 2));

TEST(ShippedSkins, OutlinesDifferAndOneHasAHole) {
    OverrideProgramFolder(test::BuildBin());
    std::vector<QRegion> outlines;
    int withHole = 0;
    for (int skin = 0; skin < 3; ++skin) {
        const QImage face(SkinFolderPath(skin) + "/face.bmp");
        const QRegion outline = BuildShapeRegion(face);
        // Compares with the outlines gathered so far, so three skins give the pairs 0-1, 0-2 and
        // 1-2. The push comes afterwards, or an outline would be compared with itself.
        for (const QRegion& other : outlines) EXPECT_NE(outline, other) << skin;
        outlines.push_back(outline);
        // An outline equal to the whole picture would mean that nothing was cut away from the
        // window.
        EXPECT_NE(outline, QRegion(face.rect())) << skin;
        // A hole: a magenta pixel with opaque pixels on all four sides of its row and column.
        bool hole = false;
        // The border rows and columns are left out, since a pixel there has no neighbour on one
        // side. The test of hole in both loop conditions ends the search at the first hit.
        for (int y = 1; y < face.height() - 1 && !hole; ++y) {
            for (int x = 1; x < face.width() - 1 && !hole; ++x) {
                if (outline.contains(QPoint(x, y))) continue;
                // Walks from the pixel's neighbour in direction (dx, dy) to the edge of the
                // picture and tells whether the outline is met on the way. The pixel itself is not
                // looked at.
                auto opaqueLine = [&](int dx, int dy) {
                    for (int i = x + dx, j = y + dy;
                         i >= 0 && j >= 0 && i < face.width() && j < face.height();
                         i += dx, j += dy) {
                        if (outline.contains(QPoint(i, j))) return true;
                    }
                    return false;
                };
                // A notch open to one side fails here when its line to that edge meets nothing
                // opaque. The mask drops the alpha byte that QImage::pixel puts above the colour.
                hole = opaqueLine(1, 0) && opaqueLine(-1, 0) && opaqueLine(0, 1) &&
                       opaqueLine(0, -1) && (face.pixel(x, y) & 0xFFFFFF) == kTransparentColour;
            }
        }
        // The bool adds 0 or 1, so this counts skins with a hole, not holes.
        withHole += hole;
    }
    EXPECT_GE(withHole, 1);
}

}  // namespace
}  // namespace plovex
