#include "audio/bit_allocation.h"

namespace morvane {
namespace {

// kNoBits means the first raise must also pay for scale factors. kFinished means the top was
// reached or a raise did not fit; such a subband is not tried again.
enum class Stage : uint8_t { kNoBits, kHasBits, kFinished };

struct Greedy {
    double mnr[2][kSubbands];
    Stage stage[2][kSubbands];
};

// The unfinished channel and subband with the smallest MNR; the first
// minimum in subband-then-channel order wins.
bool pickSmallest(const Greedy& g, int32_t channels, int32_t limit, int32_t& ch, int32_t& sb) {
    double best = 999999.0;
    bool found = false;
    for (int32_t s = 0; s < limit; ++s) {
        for (int32_t k = 0; k < channels; ++k) {
            // The strict comparison keeps the earlier candidate on a tie.
            if (g.stage[k][s] == Stage::kFinished || !(g.mnr[k][s] < best)) continue;
            best = g.mnr[k][s];
            ch = k;
            sb = s;
            found = true;
        }
    }
    return found;
}

bool sharedSubband(const FrameParams& p, int32_t sb) {
    return sb >= p.jointBound && p.channels == 2;
}

int32_t allocationFieldBits(const FrameParams& p) {
    int32_t bits = 0;
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb) {
        // Without a table, as in Layer I, each field is 4 bits wide.
        const int32_t width = p.table ? p.table->nbal[sb] : 4;
        bits += width * channelsCoded(p, sb);
    }
    return bits;
}

double snrOfEntry(const FrameParams& p, int32_t sb, int32_t a) {
    // The SNR table has "no allocation" in front, so a real class is shifted by one while value 0
    // reads entry 0.
    return kClassSnr[p.table->entry[sb][a].quantClass + (a > 0 ? 1 : 0)];
}

// Every channel and subband starts without bits at MNR = snr of no allocation - SMR.
Greedy startGreedy(double snrOfNothing, const SmrTable& smr, ChannelTable& allocation) {
    Greedy g;
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t sb = 0; sb < kSubbands; ++sb) {
            g.mnr[ch][sb] = snrOfNothing - smr[ch][sb];
            g.stage[ch][sb] = Stage::kNoBits;
            allocation[ch][sb] = 0;
        }
    }
    return g;
}

// In the joint region the other channel shares the allocation and state.
void mirrorJoint(Greedy& g, int32_t ch, int32_t sb, double snr, const SmrTable& smr,
                 ChannelTable& allocation) {
    const int32_t other = 1 - ch;
    allocation[other][sb] = allocation[ch][sb];
    g.stage[other][sb] = g.stage[ch][sb];
    g.mnr[other][sb] = snr - smr[other][sb];
}

int32_t selectionBits(const ChannelTable& selection, int32_t ch, int32_t sb) {
    // Two bits of selection information plus 6 for each scale factor sent; two scale factors make
    // 14.
    return 2 + 6 * kScaleFactorsSent[selection[ch][sb]];
}

}  // namespace

int32_t layer2BitsForNoNoise(const FrameParams& p, const SmrTable& smr,
                             const ChannelTable& selection) {
    int32_t bits = 32 + p.crcBits + allocationFieldBits(p);
    for (int32_t sb = 0; sb < p.subbandLimit; ++sb) {
        const int32_t maxAlloc = (1 << p.table->nbal[sb]) - 1;
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch) {
            int32_t a = 0;
            while (a < maxAlloc - 1 && snrOfEntry(p, sb, a) - smr[ch][sb] < 0) ++a;
            // The search goes on from the first channel's result, so the shared allocation ends
            // high enough for both SMRs or at the cap.
            if (sharedSubband(p, sb))
                while (a < maxAlloc - 1 && snrOfEntry(p, sb, a) - smr[1 - ch][sb] < 0) ++a;
            // An unallocated subband costs only its allocation field, already counted above.
            if (a == 0) continue;
            bits += sampleBits(p.table->entry[sb][a]) + selectionBits(selection, ch, sb);
            if (sharedSubband(p, sb)) bits += selectionBits(selection, 1 - ch, sb);
        }
    }
    return bits;
}

int32_t layer2Allocate(const FrameParams& p, const SmrTable& smr, const ChannelTable& selection,
                       int32_t budget, ChannelTable& allocation) {
    // Goes negative when the budget is below the fixed part; then every raise is refused and the
    // negative value is returned.
    const int32_t available = budget - (32 + p.crcBits + allocationFieldBits(p));
    Greedy g = startGreedy(kClassSnr[0], smr, allocation);
    int32_t used = 0;  // sample, scale factor and selection bits
    int32_t ch = 0, sb = 0;
    // Ends because each pass either raises an allocation, which has a top, or finishes a subband.
    while (pickSmallest(g, p.channels, p.subbandLimit, ch, sb)) {
        const int32_t a = allocation[ch][sb];
        // a + 1 stays within the row, because a subband at its highest value is finished and no
        // longer picked.
        const AllocationEntry& next = p.table->entry[sb][a + 1];
        int32_t cost = sampleBits(next);
        if (g.stage[ch][sb] == Stage::kHasBits) {
            // Only the difference is paid: going from 3 levels (60 bits) to 7 levels (108 bits)
            // costs 48.
            cost -= sampleBits(p.table->entry[sb][a]);
        } else {
            cost += selectionBits(selection, ch, sb);
            if (sharedSubband(p, sb)) cost += selectionBits(selection, 1 - ch, sb);
        }
        if (available >= used + cost) {
            allocation[ch][sb] = a + 1;
            used += cost;
            g.stage[ch][sb] =
                a + 1 >= (1 << p.table->nbal[sb]) - 1 ? Stage::kFinished : Stage::kHasBits;
            g.mnr[ch][sb] = kClassSnr[next.quantClass + 1] - smr[ch][sb];
        } else {
            // Only this subband stops; others may still have a cheaper step that fits.
            g.stage[ch][sb] = Stage::kFinished;
        }
        // Must follow the update above, since it copies the new allocation and stage to the other
        // channel.
        if (sharedSubband(p, sb)) {
            const int32_t shared = p.table->entry[sb][allocation[ch][sb]].quantClass + 1;
            mirrorJoint(g, ch, sb, kClassSnr[shared], smr, allocation);
        }
    }
    return available - used;
}

int32_t layer1BitsForNoNoise(const FrameParams& p, const SmrTable& smr) {
    int32_t bits = 32 + 4 * (p.jointBound * p.channels + kSubbands - p.jointBound);
    for (int32_t sb = 0; sb < kSubbands; ++sb) {
        for (int32_t ch = 0; ch < channelsCoded(p, sb); ++ch) {
            int32_t nb = 0;
            while (nb < 14 && kLayer1Snr[nb] - smr[ch][sb] < 0) ++nb;
            if (sharedSubband(p, sb))
                while (nb < 14 && kLayer1Snr[nb] - smr[1 - ch][sb] < 0) ++nb;
            // Value nb means nb + 1 bits for each of 12 samples, plus a 6-bit scale factor per
            // channel: nb = 3 costs 48 + 6 = 54 in an unshared subband.
            if (nb > 0) bits += (nb + 1) * 12 + 6 * (sb >= p.jointBound ? p.channels : 1);
        }
    }
    return bits;
}

int32_t layer1Allocate(const FrameParams& p, const SmrTable& smr, int32_t budget,
                       ChannelTable& allocation) {
    const int32_t available = budget - (32 + p.crcBits + allocationFieldBits(p));
    Greedy g = startGreedy(kLayer1Snr[0], smr, allocation);
    int32_t used = 0;
    int32_t ch = 0, sb = 0;
    while (pickSmallest(g, p.channels, kSubbands, ch, sb)) {
        const bool first = g.stage[ch][sb] == Stage::kNoBits;
        const int32_t scaleFactorBits = sharedSubband(p, sb) ? 12 : 6;
        // The first step goes straight to 2 bits per sample, 12 x 2 = 24, and brings the scale
        // factors; each later step adds one bit to 12 samples.
        const int32_t cost = first ? 24 + scaleFactorBits : 12;
        if (available >= used + cost) {
            const int32_t nb = ++allocation[ch][sb];
            used += cost;
            // 14 is the last value kLayer1Snr covers, so finishing here keeps the lookup in range.
            g.stage[ch][sb] = nb >= 14 ? Stage::kFinished : Stage::kHasBits;
            g.mnr[ch][sb] = kLayer1Snr[nb] - smr[ch][sb];
        } else {
            g.stage[ch][sb] = Stage::kFinished;
        }
        if (sharedSubband(p, sb))
            mirrorJoint(g, ch, sb, kLayer1Snr[allocation[ch][sb]], smr, allocation);
    }
    return available - used;
}

}  // namespace morvane
