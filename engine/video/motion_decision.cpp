/*
 * Decides how one macroblock of a frame picture is predicted: intra, or from one or both anchors
 * with frame, field or dual-prime motion. decideMacroblock builds a MacroblockSearch, whose
 * decide() goes by picture type to a P or a B routine, or straight to intra. There the field
 * searches must come before the frame search of the same direction, because they leave partial
 * SADs in halves_ which the frame search takes over. Wherever field motion is allowed, SAD picks
 * the motion form; the squared error against the reconstruction then decides between inter and
 * intra. The result goes into the MacroblockInfo, and the longest vectors found go into the
 * caller's MotionMaxima.
 */
#include "video/motion_decision.h"

#include <algorithm>
#include <cstdlib>

#include "video/dual_prime.h"
#include "video/kernels.h"
#include "video/motion_kernels.h"
#include "video/motion_search.h"

namespace morvane {
namespace {

constexpr int32_t kFlatError = 2304;  // 9 x 256: below it any inter prediction will do
constexpr int kForward = 0, kBackward = 1;

// Field searches of one direction: all four matches and the reference field
// each current field takes (same parity on a tie).
struct FieldMatches {
    // Match positions are absolute half-pels in the searched plane, not vectors; the store
    // functions subtract the macroblock position.
    Match match[2][2];  // [current field][reference field]
    int32_t select[2];
    int32_t sad;
    const Match& chosen(int r) const { return match[r][select[r]]; }
};

// The best dual-prime candidate, its vector in field half-pels relative to the macroblock. sse
// ranks the candidates among themselves, while sad, filled for the winner alone, is what competes
// with frame and field motion.
struct DualChoice {
    bool found = false;
    FieldVector same = {0, 0};
    int32_t dmvX = 0, dmvY = 0;
    int32_t sad = 0, sse = 0;
};

// A prediction as the kernels see it: one 16-row part (frame) or two 8-row
// parts (top and bottom field), each a reference pointer with half-pel flags.
struct Parts {
    struct Part {
        const uint8_t* reference;
        const uint8_t* block;
        int32_t hx, hy;
    };
    // For field parts the stride is twice the picture width, so that a step of one row stays
    // within one field.
    int32_t count, stride, rows;
    Part part[2];
};

enum class Motion { kFrame, kField, kDual };

class MacroblockSearch {
public:
    MacroblockSearch(const PictureSearch& p, int32_t column, int32_t row, MotionMaxima& maxima)
        : p_(p), i_(16 * column), j_(16 * row), index_(row * p.mbWidth + column), maxima_(maxima) {}

    void decide(MacroblockInfo& mb) {
        clearMotion(mb);
        const int32_t var = kernels().blockVariance(block(), p_.width);
        if (p_.pictureType == 2) {
            decidePredicted(mb, var);
        } else if (p_.pictureType == 3) {
            decideBidirectional(mb, var);
        } else {
            setIntra(mb, var);
        }
    }

private:
    const uint8_t* block() const { return p_.current + j_ * p_.width + i_; }
    const uint8_t* fieldBlock(int r) const { return p_.current + (j_ + r) * p_.width + i_; }

    ReferencePlane framePlane(int s) const {
        return {p_.source[s], p_.reconstruction[s], p_.width, p_.width, p_.height};
    }
    ReferencePlane fieldPlane(int s, int field) const {
        // Starting at row 0 or 1 and doubling the stride makes the rows of one parity look like a
        // plane of half the height.
        return {p_.source[s] + field * p_.width, p_.reconstruction[s] + field * p_.width,
                2 * p_.width, p_.width, p_.height / 2};
    }
    static const uint8_t* at(const ReferencePlane& plane, int32_t x, int32_t y) {
        // x and y are half-pels: the shift gives the full-pel sample and the dropped low bit
        // travels separately as hx or hy. For x = 37 that is column 18 with hx = 1.
        return plane.reconstruction + (y >> 1) * plane.stride + (x >> 1);
    }

    void record(int s, const Match& m, int32_t x0, int32_t y0) {
        if (!p_.automatic) return;
        // Lengths are kept in full pels, rounded down: a match at x = 39 for a macroblock at
        // column 16 is 7 half-pels away and counts as 3.
        const int32_t dx = std::abs(m.x - 2 * x0) / 2, dy = std::abs(m.y - 2 * y0) / 2;
        int32_t& mx = s == kForward ? maxima_.forwardX : maxima_.backwardX;
        int32_t& my = s == kForward ? maxima_.forwardY : maxima_.backwardY;
        mx = std::max(mx, dx);
        my = std::max(my, dy);
    }

    RefineRequest request(int s, const uint8_t* current, int32_t y0, int32_t startY, int32_t rangeY,
                          int32_t rows, int32_t slot) const {
        // The automatic mode searches around the pre-search start; otherwise the window is centred
        // on the macroblock itself and startY is ignored. The start tables may be read only in
        // automatic mode, since their pointers are null outside it.
        RefineRequest r =
            p_.automatic
                ? RefineRequest{current,      i_, y0,  p_.startX[s][index_], startY, p_.autoRange,
                                p_.autoRange, 4,  rows}
                : RefineRequest{current,     i_,  y0, i_, y0, p_.rangeX[s], rangeY,
                                std::max(p_.rangeX[s], rangeY), rows};
        if (p_.memo) {
            // Each macroblock owns ten consecutive entries: forward frame 0, forward fields 1 to
            // 4, backward frame 5, backward fields 6 to 9. For macroblock 3, backward, current
            // field 1 from reference field 0, the entry is 30 + 5 + 1 + 2 + 0 = 38. A replay finds
            // its points only if this numbering is the same as when they were recorded.
            r.memo = p_.memo + index_ * kSearchSlots + slot;
            r.replay = p_.replayMemo;
        }
        return r;
    }

    // Memo slot of a direction's frame search; its field searches follow.
    static int32_t frameSlot(int s) { return s * kSearchSlots / 2; }

    // After the field searches of direction s, their SADs make the frame's.
    Match frameSearch(int s) {
        const int32_t startY = p_.automatic ? p_.startY[s][index_] : j_;
        RefineRequest req = request(s, block(), j_, startY, p_.rangeY[s], 16, frameSlot(s));
        // halves_ has no initial values, so it is handed over only once the field searches of this
        // direction have filled it; with frameOnly they never run.
        if (fieldsSearched_[s]) req.halves = &halves_[s];
        const Match m = refineSearch(framePlane(s), req);
        record(s, m, i_, j_);
        return m;
    }

    // Field searches start from the frame pre-search position with the row
    // halved: the same picture area, always a valid row of an 8-row field block.
    FieldMatches fieldSearches(int s) {
        FieldMatches f;
        const int32_t y0 = j_ / 2;
        const int32_t startY = p_.automatic ? p_.startY[s][index_] / 2 : y0;
        for (int r = 0; r < 2; ++r) {
            for (int field = 0; field < 2; ++field) {
                RefineRequest req = request(s, fieldBlock(r), y0, startY, p_.rangeY[s] / 2, 8,
                                            frameSlot(s) + 1 + 2 * r + field);
                req.keep = &halves_[s][r][field];
                f.match[r][field] = refineSearch(fieldPlane(s, field), req);
                record(s, f.match[r][field], i_, y0);
            }
            f.select[r] = f.match[r][1 - r].sad < f.match[r][r].sad ? 1 - r : r;
        }
        // Two 8-row SADs cover the same 256 samples as one 16-row SAD, so this sum compares
        // directly with the frame match.
        f.sad = f.chosen(0).sad + f.chosen(1).sad;
        fieldsSearched_[s] = true;
        return f;
    }

    Parts frameParts(int s, const Match& m) const {
        return {1, p_.width, 16, {{at(framePlane(s), m.x, m.y), block(), m.x & 1, m.y & 1}, {}}};
    }
    Parts fieldParts(int s, const FieldMatches& f) const {
        Parts parts = {2, 2 * p_.width, 8, {}};
        for (int r = 0; r < 2; ++r) {
            const Match& m = f.chosen(r);
            // The reference follows the selected parity, but the current rows are still those of
            // field r.
            parts.part[r] = {at(fieldPlane(s, f.select[r]), m.x, m.y), fieldBlock(r), m.x & 1,
                             m.y & 1};
        }
        return parts;
    }

    static int32_t squaredError(const Parts& a) {
        int32_t sum = 0;
        for (int k = 0; k < a.count; ++k) {
            const Parts::Part& q = a.part[k];
            sum += kernels().sseHalfPel(q.reference, q.block, a.stride, q.hx, q.hy, a.rows);
        }
        return sum;
    }
    // Both predictions averaged; fn is sadBidirectional or sseBidirectional.
    static int32_t averaged(BidirectionalFn fn, const Parts& a, const Parts& b) {
        int32_t sum = 0;
        for (int k = 0; k < a.count; ++k) {
            const Parts::Part &f = a.part[k], &g = b.part[k];
            // Both predictions are measured against the block of a, so a and b must describe the
            // same split: frame with frame, or field with field.
            sum += fn(f.reference, g.reference, f.block, a.stride, f.hx, f.hy, g.hx, g.hy, a.rows);
        }
        return sum;
    }

    bool insideField(int32_t x, int32_t y) const {
        // The limits are even, so a block at the far edge has no half-pel flag and needs no sample
        // beyond it. With width 720 the largest x is 1408, which is column 704 and leaves exactly
        // 16 columns.
        return x >= 0 && y >= 0 && x <= 2 * (p_.width - 16) && y <= 2 * (p_.height / 2 - 8);
    }
    bool withinRange(FieldVector v) const {
        if (p_.automatic) return true;  // the f_codes follow the vectors found
        // Vertical vectors here are in field rows, hence the halved range: rangeY 15 allows 2 * 7
        // + 1 = 15 half-pels. Only the forward window matters, as dual prime predicts from the
        // older anchor.
        return std::abs(v.x) <= 2 * p_.rangeX[0] + 1 && std::abs(v.y) <= 2 * (p_.rangeY[0] / 2) + 1;
    }

    // The same-parity parts (first) and the derived opposite-parity parts
    // (second) of a dual-prime candidate; false when a part leaves the picture.
    bool dualParts(FieldVector v, int32_t dmvX, int32_t dmvY, Parts& same, Parts& opposite) const {
        const DualPrimeVectors d = deriveDualPrime(v, dmvX, dmvY, p_.topFieldFirst);
        same = opposite = {2, 2 * p_.width, 8, {}};
        for (int r = 0; r < 2; ++r) {
            const FieldVector o = r == 0 ? d.forTop : d.forBottom;
            // Field row j_ / 2 is j_ in half-pels, so the vertical origin is j_ where the
            // horizontal one is 2 * i_.
            const int32_t sx = 2 * i_ + v.x, sy = j_ + v.y, ox = 2 * i_ + o.x, oy = j_ + o.y;
            // On this return same and opposite may be half filled, so a caller must not use them.
            if (!insideField(sx, sy) || !insideField(ox, oy)) return false;
            same.part[r] = {at(fieldPlane(kForward, r), sx, sy), fieldBlock(r), sx & 1, sy & 1};
            opposite.part[r] = {at(fieldPlane(kForward, 1 - r), ox, oy), fieldBlock(r), ox & 1,
                                oy & 1};
        }
        return true;
    }

    // Candidates: both same-parity field vectors, and both opposite-parity ones
    // scaled to the same-parity distance; each tried with every differential.
    DualChoice dualPrimeSearch(const FieldMatches& f) const {
        // Distance in field periods from each current field to the opposite-parity reference
        // field; same parity is 2 apart. With the top field first, the bottom field before it is 1
        // away, while the bottom field looks back 3 to the top one.
        const int32_t mTop = p_.topFieldFirst ? 1 : 3, mBottom = p_.topFieldFirst ? 3 : 1;
        auto relative = [&](const Match& m) { return FieldVector{m.x - 2 * i_, m.y - j_}; };
        const FieldVector topFromBottom = relative(f.match[0][1]);
        const FieldVector bottomFromTop = relative(f.match[1][0]);
        // Scaling by 2 / m brings an opposite-parity vector to the same-parity distance: x = 6
        // becomes 12 at distance 1 and 4 at distance 3. The +1 and -1 take out the half-pel
        // vertical offset between lines of opposite parity before scaling. Division truncates
        // towards zero, and the differentials of -1 to 1 tried below can make up small rounding
        // losses.
        const FieldVector candidates[4] = {
            relative(f.match[0][0]),
            relative(f.match[1][1]),
            {topFromBottom.x * 2 / mTop, (topFromBottom.y + 1) * 2 / mTop},
            {bottomFromTop.x * 2 / mBottom, (bottomFromTop.y - 1) * 2 / mBottom}};
        DualChoice best;
        Parts same, opposite;
        for (const FieldVector& v : candidates) {
            if (!withinRange(v)) continue;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (!dualParts(v, dx, dy, same, opposite)) continue;
                    const int32_t e = averaged(kernels().sseBidirectional, same, opposite);
                    // The strict comparison keeps the earlier candidate on a tie. The SAD stays 0
                    // until the winner is known.
                    if (!best.found || e < best.sse) best = {true, v, dx, dy, 0, e};
                }
            }
        }
        if (best.found) {
            // The loop leaves the parts of the last candidate tried, so the winner's are built
            // again. They already passed the picture bounds once, so the result needs no check.
            dualParts(best.same, best.dmvX, best.dmvY, same, opposite);
            best.sad = averaged(kernels().sadBidirectional, same, opposite);
        }
        return best;
    }

    bool isInter(int32_t var, int32_t vmc) const {
        const int64_t factor = p_.automatic ? 2 : 1;
        // Automatic mode asks more of inter prediction: with var 5000 and vmc 3000 it chooses
        // intra, as 5000 < 6000, where the fixed windows give inter. An error below kFlatError is
        // inter in both.
        return var >= factor * vmc || vmc < kFlatError;
    }

    static void clearMotion(MacroblockInfo& mb) {
        mb.mbType = 0;
        mb.motionType = kMotionFrame;
        for (auto& r : mb.mv)
            for (auto& s : r) s[0] = s[1] = 0;
        for (auto& r : mb.fieldSelect) r[0] = r[1] = 0;
        mb.dualPrime[0] = mb.dualPrime[1] = 0;
    }
    static void setIntra(MacroblockInfo& mb, int32_t var) {
        clearMotion(mb);
        mb.mbType = kMbIntra;
        // variance holds the figure of the chosen mode: the block's own variance for intra, the
        // squared prediction error otherwise.
        mb.variance = var;
    }

    void storeFrame(MacroblockInfo& mb, int s, const Match& m) const {
        mb.mv[0][s][0] = m.x - 2 * i_;
        mb.mv[0][s][1] = m.y - 2 * j_;
    }
    void storeField(MacroblockInfo& mb, int s, const FieldMatches& f) const {
        mb.motionType = kMotionField;
        for (int r = 0; r < 2; ++r) {
            mb.mv[r][s][0] = f.chosen(r).x - 2 * i_;
            // The record keeps vertical field vectors in frame scale, so they are doubled: with j_
            // = 32 and a match at y = 35, 3 field half-pels are stored as 6.
            mb.mv[r][s][1] = 2 * f.chosen(r).y - 2 * j_;
            mb.fieldSelect[r][s] = f.select[r];
        }
    }
    void storeDual(MacroblockInfo& mb, const DualChoice& d) {
        mb.motionType = kMotionDualPrime;
        mb.mv[0][kForward][0] = d.same.x;
        mb.mv[0][kForward][1] = 2 * d.same.y;
        mb.dualPrime[0] = d.dmvX;
        mb.dualPrime[1] = d.dmvY;
        // A scaled candidate can be longer than the searched match it came from, so the vector
        // taken is recorded too; otherwise the maxima could fall short of it.
        record(kForward, {0, 2 * i_ + d.same.x, j_ + d.same.y}, i_, j_ / 2);
    }

    void decidePredicted(MacroblockInfo& mb, int32_t var) {
        FieldMatches field{};
        if (!p_.frameOnly) field = fieldSearches(kForward);
        const Match frame = frameSearch(kForward);
        Motion motion = Motion::kFrame;
        DualChoice dual;
        if (!p_.frameOnly) {
            if (p_.dualPrime) dual = dualPrimeSearch(field);
            // Dual prime must beat both others outright, and field motion must beat frame motion,
            // so ties go to the simpler form.
            if (dual.found && dual.sad < frame.sad && dual.sad < field.sad) {
                motion = Motion::kDual;
            } else if (field.sad < frame.sad) {
                motion = Motion::kField;
            }
        }
        const int32_t vmc = motion == Motion::kDual    ? dual.sse
                            : motion == Motion::kField ? squaredError(fieldParts(kForward, field))
                                                       : squaredError(frameParts(kForward, frame));
        if (!isInter(var, vmc)) return setIntra(mb, var);
        const int32_t vz = kernels().sseHalfPel(p_.reconstruction[kForward] + j_ * p_.width + i_,
                                                block(), p_.width, 0, 0, 16);
        // A vector is worth coding only if the co-located block is over 1.25 times worse and not
        // already nearly flat in error. With vmc 4000, vz 5000 still goes without a vector and
        // 5001 gets one; with vmc 1000, vz 2000 goes without because it is under 2304. mbType then
        // stays 0 and the vectors stay cleared.
        if (!(int64_t{4} * vz > int64_t{5} * vmc && vz >= kFlatError)) {
            mb.variance = vz;  // predicted from the co-located block, no vector
            return;
        }
        mb.mbType = kMbForward;
        mb.variance = vmc;
        if (motion == Motion::kDual) {
            storeDual(mb, dual);
        } else if (motion == Motion::kField) {
            storeField(mb, kForward, field);
        } else {
            storeFrame(mb, kForward, frame);
        }
    }

    void decideBidirectional(MacroblockInfo& mb, int32_t var) {
        FieldMatches fieldF{}, fieldB{};
        if (!p_.frameOnly) {
            fieldF = fieldSearches(kForward);
            fieldB = fieldSearches(kBackward);
        }
        const Match frameF = frameSearch(kForward), frameB = frameSearch(kBackward);
        const Parts pf = frameParts(kForward, frameF), pb = frameParts(kBackward, frameB);
        if (p_.frameOnly) {
            const int32_t vmcF = squaredError(pf), vmcB = squaredError(pb);
            const int32_t vmcI = averaged(kernels().sseBidirectional, pf, pb);
            // Without field motion the squared error picks the direction. Forward wins its ties,
            // and backward wins a tie with the average: errors 3000, 2900 and 2900 give backward.
            const int32_t type = vmcF <= vmcB && vmcF <= vmcI ? kMbForward
                                 : vmcI < vmcB                ? kMbForward | kMbBackward
                                                              : kMbBackward;
            const int32_t vmc = type == kMbForward ? vmcF : type == kMbBackward ? vmcB : vmcI;
            if (!isInter(var, vmc)) return setIntra(mb, var);
            mb.mbType = type;
            mb.variance = vmc;
            if (type & kMbForward) storeFrame(mb, kForward, frameF);
            if (type & kMbBackward) storeFrame(mb, kBackward, frameB);
            return;
        }
        const Parts qf = fieldParts(kForward, fieldF), qb = fieldParts(kBackward, fieldB);
        const int32_t dF = frameF.sad, dB = frameB.sad, dFieldF = fieldF.sad, dFieldB = fieldB.sad;
        // The average pairs the best match of each direction as found separately; the two vectors
        // are not searched jointly.
        const int32_t dI = averaged(kernels().sadBidirectional, pf, pb);
        const int32_t dFieldI = averaged(kernels().sadBidirectional, qf, qb);
        int32_t type, vmc;
        bool useField;
        // The chain ends on a smallest SAD of the six, and its strict comparisons settle ties: one
        // direction beats two, field beats frame within the same prediction direction, and
        // backward beats forward. With dF and dFieldF both 900 and the rest 1000, the third test
        // fails and forward field is taken. Reordering the tests changes these outcomes.
        if (dI < dF && dI < dB && dI < dFieldF && dI < dFieldB && dI < dFieldI) {
            type = kMbForward | kMbBackward, useField = false;
            vmc = averaged(kernels().sseBidirectional, pf, pb);
        } else if (dFieldI < dF && dFieldI < dFieldF && dFieldI < dB && dFieldI < dFieldB) {
            type = kMbForward | kMbBackward, useField = true;
            vmc = averaged(kernels().sseBidirectional, qf, qb);
        } else if (dF < dFieldF && dF < dB && dF < dFieldB) {
            type = kMbForward, useField = false, vmc = squaredError(pf);
        } else if (dFieldF < dB && dFieldF < dFieldB) {
            type = kMbForward, useField = true, vmc = squaredError(qf);
        } else if (dB < dFieldB) {
            type = kMbBackward, useField = false, vmc = squaredError(pb);
        } else {
            type = kMbBackward, useField = true, vmc = squaredError(qb);
        }
        if (!isInter(var, vmc)) return setIntra(mb, var);
        mb.mbType = type;
        mb.variance = vmc;
        if (type & kMbForward) {
            // storeField also switches motionType to field; storeFrame relies on the frame value
            // left by clearMotion.
            useField ? storeField(mb, kForward, fieldF) : storeFrame(mb, kForward, frameF);
        }
        if (type & kMbBackward) {
            useField ? storeField(mb, kBackward, fieldB) : storeFrame(mb, kBackward, frameB);
        }
    }

    const PictureSearch& p_;
    // Luminance column and row of the macroblock's top left sample, and its raster index into the
    // start tables and the memo.
    const int32_t i_, j_, index_;
    MotionMaxima& maxima_;
    // An entry is meaningful only after fieldsSearched_ is set for its direction.
    FieldSads halves_[2][2][2];  // [direction][current field][reference field]
    bool fieldsSearched_[2] = {false, false};
};

}  // namespace

// Nothing carries over between calls except the maxima, which only grow, and the picture's memo.
// Of the record, only the type, motion, vector, field select, dual-prime and variance fields are
// written; dctType, mquant, cbp, activity and quantBlocks keep their values.
void decideMacroblock(const PictureSearch& picture, int32_t column, int32_t row, MacroblockInfo& mb,
                      MotionMaxima& maxima) {
    MacroblockSearch(picture, column, row, maxima).decide(mb);
}

}  // namespace morvane
