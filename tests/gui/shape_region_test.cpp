// BuildShapeRegion against hand-made pictures: '#' opaque, '.' magenta.
#include "shape_region.h"

#include <gtest/gtest.h>

#include <QImage>
#include <ostream>
#include <string>
#include <vector>

namespace plovex {
namespace {

// Draws small pictures from text rows, passes them to BuildShapeRegion and probes the region it
// returns. Picture makes the image, ShapeCase pairs the rows with points expected inside and
// outside, and the parameterised test checks both lists. The separate tests cover the rectangle
// count, pictures with nothing opaque and the limit on rows.
QImage Picture(const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter.
    QImage image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, rows[y][x] == '.' ? 0xFF00FF : 0x336699);
        }
    }
    return image;
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> rows;
    // Points are given as x,y while the rows are indexed [y][x]: {3, 2} in EnclosedHole is the
    // fourth character of the third row, its only '.'.
    std::vector<QPoint> inside, outside;
    friend void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

class ShapeRegionTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeRegionTest, PointsInsideAndOutside) {
    const ShapeCase& c = GetParam();
    const QRegion region = BuildShapeRegion(Picture(c.rows));
    for (const QPoint& p : c.inside) EXPECT_TRUE(region.contains(p)) << p.x() << "," << p.y();
    for (const QPoint& p : c.outside) EXPECT_FALSE(region.contains(p)) << p.x() << "," << p.y();
}

// The last case also probes {7, 3}, which lies to the right of its five columns, so the region
// must not reach past the picture.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ShapeRegionTest,
    ::testing::Values(ShapeCase{"EnclosedHole",
                                {"#######", "#######", "###.###", "#######", "#######", "#######"},
                                {{1, 1}, {2, 2}, {4, 2}, {3, 1}, {3, 3}},
                                {{3, 2}}},
                      ShapeCase{"FirstRowAllMagenta",
                                {".....", "#####", "#####", "#####", "#####"},
                                {{1, 1}, {2, 2}, {3, 3}},
                                {{0, 0}, {2, 0}, {4, 0}}},
                      ShapeCase{"OddWidthRoundedCorners",
                                {"..###..", ".#####.", "#######", "#######", ".#####.", "..###.."},
                                {{3, 0}, {2, 1}, {1, 2}, {3, 3}, {5, 3}, {3, 4}},
                                {{0, 0}, {6, 0}, {0, 1}, {0, 5}, {6, 5}, {1, 5}}},
                      ShapeCase{"NotchBetweenArms",
                                {"##...##", "##...##", "#######", "#######", "#######"},
                                {{0, 0}, {1, 1}, {3, 2}, {5, 0}},
                                {{2, 0}, {3, 0}, {4, 1}, {3, 1}}},
                      ShapeCase{"MagentaRowAcrossIsCut",
                                {"#####", "#####", ".....", "#####", "#####", "#####"},
                                {{1, 0}, {1, 1}, {2, 3}, {2, 4}},
                                {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {7, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapeRegion, IsNotARectangleForAShapedPicture) {
    const QRegion region = BuildShapeRegion(Picture({"..###..", ".#####.", "#######", ".#####."}));
    EXPECT_GT(region.rectCount(), 1);
}

TEST(ShapeRegion, AllMagentaAndEmptyPicturesGiveNoWindow) {
    EXPECT_TRUE(BuildShapeRegion(Picture({"....", "....", "...."})).isEmpty());
    EXPECT_TRUE(BuildShapeRegion(QImage()).isEmpty());
}

// The picture is one solid colour, so only the row limit can explain why row 1500 is inside and
// row 1650 outside, although the image has 1700 rows.
TEST(ShapeRegion, StopsAtSixteenHundredRows) {
    QImage tall(8, 1700, QImage::Format_RGB32);
    tall.fill(0x336699);
    const QRegion region = BuildShapeRegion(tall);
    EXPECT_TRUE(region.contains(QPoint(2, 1500)));
    EXPECT_FALSE(region.contains(QPoint(2, 1650)));
}

}  // namespace
}  // namespace plovex
