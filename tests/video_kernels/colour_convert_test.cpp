// RGB to Y Cb Cr: the reference colours, packed forms against the
// integer form on every colour, the double form, and the subsampling filters
// against hand-computed impulse responses.
#include "video/colour_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "block_random.h"
#include "video/colour_convert_subsample.h"

namespace morvane {
namespace {

// Plain ints rather than bytes, so that gtest prints numbers and not characters.
struct Ycc {
    int y, cb, cr;
};

// Converts a single pixel. Pixels are stored as blue, green, red and an unused fourth byte, which
// is filled with a nonzero value so that a form that reads it gives a wrong colour.
Ycc convertOne(ConvertRowFn form, int32_t matrix, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t px[4] = {b, g, r, 0xEE};
    uint8_t y, cb, cr;
    form(px, 1, colourMatrix(matrix), &y, &cb, &cr);
    return {y, cb, cr};
}

// Lists the forms that must agree bit for bit. The integer form has to stay first, because the
// exhaustive test uses it as the reference and starts comparing at index 1.
std::vector<std::pair<const char*, ConvertRowFn>> exactForms() {
    std::vector<std::pair<const char*, ConvertRowFn>> forms = {{"integer", convertRowInteger},
                                                               {"sse2", convertRowSse2}};
    // Running AVX2 code on a processor without it would end the program, so support is asked for
    // at run time.
    if (__builtin_cpu_supports("avx2")) forms.emplace_back("avx2", convertRowAvx2);
    return forms;
}

TEST(ColourConvert, ReferenceColoursForMatrixFiveAndTheFccRow) {
    struct Case {
        int32_t matrix;
        uint8_t r, g, b;
        Ycc expected;
    };
    // Black gives Y 16 and white gives 234, and the greys leave both chroma values at the neutral
    // 128. Saturated red and blue reach the upper chroma limit of 240.
    const Case cases[] = {
        {5, 0, 0, 0, {16, 128, 128}},        {5, 128, 128, 128, {126, 128, 128}},
        {5, 255, 255, 255, {234, 128, 128}}, {5, 255, 0, 0, {81, 90, 240}},
        {5, 0, 255, 0, {144, 54, 35}},       {5, 0, 0, 255, {41, 240, 110}},
        {4, 128, 128, 128, {125, 128, 128}},  // FCC Y weights sum to 32767
        {0, 128, 128, 128, {126, 128, 128}}, {8, 255, 0, 0, {81, 90, 240}},  // act as code 3
    };
    for (const auto& [name, form] : exactForms()) {
        for (const Case& c : cases) {
            // Wide rows reach the packed loop; the colour sits at every position.
            std::vector<uint8_t> row(4 * 37);
            // 37 pixels is no multiple of 4, 8 or 16, so after the packed steps a remainder is
            // left and both paths meet the same colour. The fourth byte changes from pixel to
            // pixel and must have no effect.
            for (int i = 0; i < 37; ++i) {
                row[4 * i] = c.b;
                row[4 * i + 1] = c.g;
                row[4 * i + 2] = c.r;
                row[4 * i + 3] = static_cast<uint8_t>(i * 7);
            }
            std::vector<uint8_t> y(37), cb(37), cr(37);
            form(row.data(), 37, colourMatrix(c.matrix), y.data(), cb.data(), cr.data());
            for (int i = 0; i < 37; ++i) {
                ASSERT_EQ(c.expected.y, y[i]) << name << " matrix " << c.matrix << " pixel " << i;
                ASSERT_EQ(c.expected.cb, cb[i]) << name << " matrix " << c.matrix;
                ASSERT_EQ(c.expected.cr, cr[i]) << name << " matrix " << c.matrix;
            }
        }
    }
}

TEST(ColourConvert, QuantisedRowsAreTheRoundedWeights) {
    // The weights are scaled by 32768: 0.30, 0.59 and 0.11 round to 9830, 19333 and 3604, which
    // add up to 32767. In each chroma row the three weights add up to exactly 0, which is what
    // keeps greys neutral.
    const ColourMatrix& fcc = colourMatrix(4);
    EXPECT_EQ((std::vector<int32_t>{9830, 19333, 3604, -5538, -10846, 16384, 16384, -13795, -2589}),
              (std::vector<int32_t>{fcc.yq[0], fcc.yq[1], fcc.yq[2], fcc.uq[0], fcc.uq[1],
                                    fcc.uq[2], fcc.vq[0], fcc.vq[1], fcc.vq[2]}));
    const ColourMatrix& smpte240 = colourMatrix(7);
    EXPECT_EQ((std::vector<int32_t>{6947, 22970, 2851, -3801, -12583, 16384, 16384, -14582, -1802}),
              (std::vector<int32_t>{smpte240.yq[0], smpte240.yq[1], smpte240.yq[2], smpte240.uq[0],
                                    smpte240.uq[1], smpte240.uq[2], smpte240.vq[0], smpte240.vq[1],
                                    smpte240.vq[2]}));
}

// Every 24-bit colour through every matrix row, in rows whose length leaves a tail.
TEST(ColourConvert, PackedFormsEqualTheIntegerFormOnEveryColour) {
    // 4109 is odd, so full rows end in a partial packed step. The 2^24 colours fill 4083 such rows
    // and leave 169 pixels for the last.
    constexpr int32_t kWidth = 4096 + 13;
    std::vector<uint8_t> pixels(4 * kWidth);
    std::vector<uint8_t> expected(3 * kWidth), actual(3 * kWidth);
    const auto forms = exactForms();
    for (int32_t matrix = 1; matrix <= 7; ++matrix) {
        for (uint32_t first = 0; first < (1u << 24); first += kWidth) {
            const int32_t width =
                static_cast<int32_t>(std::min<uint32_t>(kWidth, (1u << 24) - first));
            for (int32_t i = 0; i < width; ++i) {
                // The counter itself is the colour: blue in the low byte, green in the middle and
                // red on top, so no combination is missed or repeated.
                const uint32_t c = first + i;
                pixels[4 * i] = c & 0xFF;
                pixels[4 * i + 1] = (c >> 8) & 0xFF;
                pixels[4 * i + 2] = c >> 16;
                pixels[4 * i + 3] = static_cast<uint8_t>(c * 31);
            }
            const ColourMatrix& m = colourMatrix(matrix);
            convertRowInteger(pixels.data(), width, m, &expected[0], &expected[kWidth],
                              &expected[2 * kWidth]);
            // Starts at 1 because entry 0 is the integer form that produced the expected values.
            for (size_t f = 1; f < forms.size(); ++f) {
                forms[f].second(pixels.data(), width, m, &actual[0], &actual[kWidth],
                                &actual[2 * kWidth]);
                // Compares the full buffers even after the short last row. What lies beyond its
                // width is left from the row before, where both sides were already found equal.
                ASSERT_EQ(expected, actual)
                    << forms[f].first << " matrix " << matrix << " from " << first;
            }
        }
    }
}

TEST(ColourConvert, DoubleFormStaysWithinOneOfTheIntegerForm) {
    // The fixed seed makes each run draw the same colours, so a failure can be repeated.
    test::BlockRandom random(9);
    for (int n = 0; n < 200000; ++n) {
        const auto r = static_cast<uint8_t>(random.next()), g = static_cast<uint8_t>(random.next()),
                   b = static_cast<uint8_t>(random.next());
        const int32_t matrix = random.range(1, 7);
        const Ycc i = convertOne(convertRowInteger, matrix, r, g, b);
        const Ycc d = convertOne(convertRowDouble, matrix, r, g, b);
        // The two forms round differently, so a difference of one step is accepted in each
        // component.
        ASSERT_LE(std::abs(i.y - d.y), 1);
        ASSERT_LE(std::abs(i.cb - d.cb), 1);
        ASSERT_LE(std::abs(i.cr - d.cr), 1);
    }
    // The tolerance would let both ends of the range drift by one, so black and the red chroma
    // peak are checked exactly.
    EXPECT_EQ(16, convertOne(convertRowDouble, 5, 0, 0, 0).y);
    EXPECT_EQ(240, convertOne(convertRowDouble, 5, 255, 0, 0).cr);
}

// --- Padding and subsampling ------------------------------------------------

TEST(Padding, RepeatsTheLastColumnAndRow) {
    // 3 x 2 used inside 5 x 4.
    std::vector<uint8_t> plane = {1, 2, 3, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Works in place, with the used samples already laid out at the full row length of 5. The
    // added rows expect 4 5 6 6 6, the last used row after its own columns were extended, so the
    // corner is filled too.
    padPlane(plane.data(), 3, 2, 5, 4);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 3, 3, 4, 5, 6, 6, 6, 4, 5, 6, 6, 6, 4, 5, 6, 6, 6}),
              plane);
}

// One row or column with a single 255 at `at`, everything else 0.
std::vector<uint8_t> impulse(int32_t length, int32_t at) {
    // With only one sample set, each output shows the single tap that reaches it. Negative taps
    // cannot show, because the result is clamped to 0.
    std::vector<uint8_t> v(length, 0);
    v[at] = 255;
    return v;
}

TEST(Subsample, HorizontalImpulseResponses) {
    struct Case {
        bool coSited;
        int32_t at;
        std::vector<uint8_t> expected;  // 16 outputs of a 32-wide row
    };
    // An output is (255 x tap + 256) >> 9: tap 256 gives 128, 159 gives 79 and 22 gives 11, while
    // -52 is clamped to 0. At the left edge the repeated sample also meets the taps beyond the
    // border, so output 0 collects 256 + 159 - 52 + 22 = 385, which gives 192.
    const Case cases[] = {
        // Co-sited: taps 22, -52, 159, 256 at odd distances and the centre.
        {true, 10, {0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {true, 11, {0, 0, 0, 11, 0, 79, 79, 0, 11, 0, 0, 0, 0, 0, 0, 0}},
        // Between columns: 228 on both neighbours, 70 next, 11 and 5 far out.
        {false, 11, {0, 0, 0, 5, 0, 114, 35, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        // Edges repeat the first and last sample.
        {true, 0, {192, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {false, 31, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 128}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(16);
        subsampleHorizontalPlain(impulse(32, c.at).data(), 32, 1, out.data(), c.coSited);
        EXPECT_EQ(c.expected, out) << "co-sited " << c.coSited << " at " << c.at;
    }
}

TEST(Subsample, VerticalImpulseResponses) {
    struct Case {
        bool fieldBased;
        int32_t at;
        std::vector<uint8_t> expected;  // 8 output rows of a 16-row column
    };
    // The frame case uses the same taps as the horizontal filter between columns, hence the same
    // 5, 114, 35 and 2. In the field cases input rows 0, 2, 4 and so on form one field and the odd
    // rows the other, and each is halved on its own.
    const Case cases[] = {
        {false, 5, {5, 0, 114, 35, 0, 2, 0, 0}},
        // A top-field row reaches only top-field outputs (even output rows).
        {true, 2, {96, 0, 56, 0, 0, 0, 4, 0}},
        // A bottom-field row only the odd ones, with the mirrored taps.
        {true, 7, {0, 0, 0, 121, 0, 17, 0, 0}},
    };
    for (const Case& c : cases) {
        // Two identical columns, so each output row has width 2.
        std::vector<uint8_t> plane(32, 0);
        // Sets the chosen row in both columns; the loop below then checks that each column gives
        // the same answer.
        plane[2 * c.at] = plane[2 * c.at + 1] = 255;
        std::vector<uint8_t> out(16);
        subsampleVerticalPlain(plane.data(), 2, 16, out.data(), c.fieldBased);
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(c.expected[row], out[2 * row]) << "field " << c.fieldBased << " row " << row;
            EXPECT_EQ(c.expected[row], out[2 * row + 1]);
        }
    }
}

TEST(Subsample, FlatPlanesKeepTheirValueExceptCoSitedGain) {
    for (int v : {0, 16, 128, 200, 240, 255}) {
        std::vector<uint8_t> plane(64 * 32, static_cast<uint8_t>(v));
        std::vector<uint8_t> half(32 * 32);
        subsampleHorizontalPlain(plane.data(), 64, 32, half.data(), false);
        EXPECT_TRUE(std::all_of(half.begin(), half.end(), [&](uint8_t x) { return x == v; }));
        subsampleHorizontalPlain(plane.data(), 64, 32, half.data(), true);
        // The co-sited taps add up to 256 + 2 x (159 - 52 + 22) = 514, not 512, so flat areas come
        // out slightly brighter: 128 becomes 129. 255 would become 256 and is clamped. The other
        // filters keep a flat plane unchanged.
        const int gained = std::min(255, (514 * v + 256) >> 9);
        EXPECT_TRUE(std::all_of(half.begin(), half.end(), [&](uint8_t x) { return x == gained; }))
            << v;
        for (bool field : {false, true}) {
            std::vector<uint8_t> quarter(64 * 16);
            subsampleVerticalPlain(plane.data(), 64, 32, quarter.data(), field);
            EXPECT_TRUE(
                std::all_of(quarter.begin(), quarter.end(), [&](uint8_t x) { return x == v; }));
        }
    }
}

// Pairs the two filters of one instruction set. Both take the source, its width and height, the
// output and a flag; the flag means co-sited for the horizontal filter and field-based for the
// vertical one.
struct PackedForm {
    const char* name;
    void (*horizontal)(const uint8_t*, int32_t, int32_t, uint8_t*, bool);
    void (*vertical)(const uint8_t*, int32_t, int32_t, uint8_t*, bool);
};

// The packed forms this processor can run.
std::vector<PackedForm> packedForms() {
    std::vector<PackedForm> forms = {{"SSE2", subsampleHorizontalSse2, subsampleVerticalSse2}};
    // Only the AVX2 pair depends on the processor; SSE2 is part of every x86-64.
    if (__builtin_cpu_supports("avx2"))
        forms.push_back({"AVX2", subsampleHorizontalAvx2, subsampleVerticalAvx2});
    return forms;
}

TEST(Subsample, PackedFiltersEqualThePlainFiltersOnEveryShape) {
    test::BlockRandom random(21);
    // The widths lie below, at and just past multiples of 8 and 16, so blocks, remainders and rows
    // shorter than one register all occur. They are even because the horizontal filter halves
    // them.
    for (int32_t width : {2, 6, 8, 14, 16, 22, 30, 32, 34, 46, 64, 90, 360, 362, 720}) {
        // Multiples of 4, so that each field has an even number of rows to halve.
        for (int32_t height : {4, 8, 12, 36, 64}) {
            for (int content = 0; content < 3; ++content) {
                std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
                for (size_t i = 0; i < plane.size(); ++i) {
                    const uint32_t r = random.next();
                    // Three kinds of content: any byte, only 0 and 255, and nearly flat values
                    // from 16 to 23. The extremes drive the sums furthest towards both clamps,
                    // while the flat planes make small rounding differences visible.
                    plane[i] = content == 0   ? static_cast<uint8_t>(r)
                               : content == 1 ? (r & 1 ? 255 : 0)
                                              : static_cast<uint8_t>(16 + r % 8);
                }
                for (bool flag : {false, true}) {
                    for (const PackedForm& form : packedForms()) {
                        // Halving either the width or the height leaves the same number of
                        // samples, so one pair of buffers serves both filters. The vertical pass
                        // overwrites the horizontal results only after they have been compared.
                        std::vector<uint8_t> plain(plane.size() / 2), packed(plane.size() / 2);
                        subsampleHorizontalPlain(plane.data(), width, height, plain.data(), flag);
                        form.horizontal(plane.data(), width, height, packed.data(), flag);
                        ASSERT_EQ(plain, packed) << form.name << " horizontal " << width << "x"
                                                 << height << " co-sited " << flag;
                        subsampleVerticalPlain(plane.data(), width, height, plain.data(), flag);
                        form.vertical(plane.data(), width, height, packed.data(), flag);
                        ASSERT_EQ(plain, packed) << form.name << " vertical " << width << "x"
                                                 << height << " field " << flag;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace morvane
