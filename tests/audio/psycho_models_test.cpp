// Psychoacoustic models: tables against their reference values, and SMRs that
// follow the signal (silence, a tone, a transient late in the frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/frame_buffers.h"
#include "audio/psycho_model1.h"
#include "audio/psycho_model2.h"

namespace morvane {
namespace {

// The phase is counted from start, so frames made with start = frame * samples join into one
// unbroken sine. With start left at 0, the phase would jump between frames and spread energy into
// other subbands.
std::vector<int16_t> tone(double hz, int rate, int samples, double amplitude, int start = 0) {
    std::vector<int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = int16_t(amplitude * 32767 * std::sin(2 * M_PI * hz * (start + i) / rate));
    return pcm;
}

int loudestSubband(const double smr[kSubbands], int limit) {
    return int(std::max_element(smr, smr + limit) - smr);
}

TEST(Model2, ThresholdInQuietAtTheGivenLines) {
    const struct {
        int rate;
        double line0;
    } cases[] = {{32000, 10156347392.0}, {44100, 488357088.0}, {48000, 247592464.0}};
    for (const auto& c : cases) {
        const double db = 10 * std::log10(model2AbsoluteThreshold(0, c.rate) / c.line0);
        EXPECT_NEAR(db, 0.0, 0.05) << c.rate;
        EXPECT_EQ(model2AbsoluteThreshold(512, c.rate), 60776765194240.0);
        // Lowest in the low kilohertz range.
        const double at3k = model2AbsoluteThreshold(int(3300 * 1024.0 / c.rate), c.rate);
        EXPECT_LT(at3k, model2AbsoluteThreshold(20, c.rate));
        EXPECT_LT(at3k, model2AbsoluteThreshold(400, c.rate));
    }
}

TEST(Model2, SilenceToneAndLateTransient) {
    static Model2State state;
    // State and history are static and outlive the test body, so a repeated run in the same
    // process would start from old samples without this reset.
    state = Model2State{};
    static int16_t history[kModel2HistorySamples];
    std::fill_n(history, kModel2HistorySamples, int16_t(0));
    double smr[kSubbands];
    const std::vector<int16_t> silence(1152, 0);
    psychoModel2(state, silence.data(), history, 0, 2, smr, 44100);
    for (double v : smr) EXPECT_TRUE(std::isinf(v) && v < 0);

    // A subband is 44100 / 64 = 689 Hz wide, so 3000 Hz falls at 4.35, in subband 4. Only the last
    // of the three frames is judged, once state and history have taken in the tone.
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<int16_t> a = tone(3000, 44100, 1152, 0.5, frame * 1152);  // subband 4
        psychoModel2(state, a.data(), history, 0, 2, smr, 44100);
    }
    EXPECT_EQ(loudestSubband(smr, kSubbands), 4);
    EXPECT_GT(smr[4], 20);

    // Quiet noise, then a burst in the second half of one frame only.
    std::vector<int16_t> quiet(1152), burst;
    uint32_t seed = 1;
    // The fixed seed gives the same noise on each run. A remainder of 0 to 63 becomes -32 to 31:
    // the unsigned subtraction wraps and the int16_t cast turns it negative.
    for (int16_t& s : quiet) s = int16_t(((seed = seed * 1103515245u + 12345u) >> 20) % 64 - 32);
    for (int frame = 0; frame < 3; ++frame)
        psychoModel2(state, quiet.data(), history, 0, 2, smr, 44100);
    double before[kSubbands];
    // The next call overwrites smr, so the quiet result is kept for comparison.
    std::copy(smr, smr + kSubbands, before);
    burst = quiet;
    for (int i = 900; i < 1000; ++i) burst[i] = int16_t((i % 2 ? 1 : -1) * 20000);
    psychoModel2(state, burst.data(), history, 0, 2, smr, 44100);
    int raised = 0;
    for (int sb = 0; sb < kSubbands; ++sb) raised += smr[sb] > before[sb] + 10;
    EXPECT_GT(raised, 10);
}

TEST(Model1, TableEntryCounts) {
    const int expected[2][3] = {{108, 104, 104}, {132, 128, 134}};
    for (int layer = 1; layer <= 2; ++layer) {
        for (int index = 0; index < 3; ++index) {
            static Model1Tables t;
            buildModel1Tables(t, layer, index);
            EXPECT_EQ(t.count, expected[layer - 1][index]);
            for (int i = 1; i < t.count; ++i) {
                // Lines must rise strictly, while neighbouring entries may share a bark value.
                EXPECT_GT(t.entry[i].line, t.entry[i - 1].line);
                EXPECT_GE(t.entry[i].bark, t.entry[i - 1].bark);
                EXPECT_LE(t.entry[i].quiet, 68.0);
            }
            EXPECT_LT(t.entry[t.count - 1].line, t.fftSize / 2);
            EXPECT_GE(t.boundaryCount, 24);
            EXPECT_EQ(t.boundary[0], 0);
        }
    }
}

TEST(Model1, ToneGivesTheLargestRatioInItsSubband) {
    for (int layer = 1; layer <= 2; ++layer) {
        static Model1State state;
        state = Model1State{};
        const int samples = layer == 1 ? 384 : 1152;
        double maxScale[2][kSubbands], smr[2][kSubbands];
        std::fill_n(&maxScale[0][0], 2 * kSubbands, 1e-20);
        // The tone's subband gets a real scale; the others keep 1e-20, which stays above zero.
        maxScale[0][7] = maxScale[1][7] = 0.5;
        const Model1Params p{layer, 2, 30, 0, 112};
        for (int frame = 0; frame < 4; ++frame) {
            const std::vector<int16_t> a = tone(5200, 44100, samples, 0.5, frame * samples);
            const int16_t* pcm[2] = {a.data(), a.data()};
            psychoModel1(state, pcm, maxScale, smr, p);
        }
        EXPECT_EQ(loudestSubband(smr[0], 30), 7) << "layer " << layer;  // 5200 Hz / 689 Hz
        EXPECT_GT(smr[0][7], 15);
        EXPECT_LT(smr[0][25], 0);
    }
}

}  // namespace
}  // namespace morvane
