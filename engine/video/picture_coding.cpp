/*
 * Writes pictures as MPEG-1 or MPEG-2 video: the headers, then rows of macroblocks whose
 * predictors run along a slice. codeRow() quantises where that is still to do, settles types and
 * skips, and passes what must be sent to writeMacroblock(), which writes vectors and then
 * coefficient blocks. codePicture() takes the rows in order on the calling thread. With a slice in
 * every row and the blocks quantised ahead, codeSlicesApart() instead codes rows into buffers of
 * their own and joins them in row order. A coefficient out of range makes the coders return false,
 * which ends the picture.
 */
#include "video/picture_coding.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/headers.h"
#include "video/kernels.h"
#include "video/motion_estimation.h"
#include "video/quantise.h"
#include "video/rate_control.h"
#include "video/scan_mask.h"
#include "video/transform.h"
#include "video/vlc_tables.h"

namespace morvane {
namespace {

void putCode(BitstreamWriter& w, VlcCode c) { putbits(w, c.code, c.length); }

// The state that runs along a slice.
struct SliceState {
    int32_t dcPred[3];
    // Indexed by vector, direction and component. Vertical values stay in frame units even after
    // field vectors, which is why codeVector() halves them.
    int32_t pmv[2][2][2];
    // One more than the number of macroblocks skipped since the last one written.
    int32_t addressIncrement;
    // The scale a decoder holds at this point; a macroblock sends its own only where it differs.
    int32_t lastScale;
    int32_t previousMbType;
    int32_t previousMotionType;
};

void resetDc(SliceState& s) { s.dcPred[0] = s.dcPred[1] = s.dcPred[2] = 0; }
void resetPmv(SliceState& s) { std::memset(s.pmv, 0, sizeof s.pmv); }

// Blocks 0 to 3 are luminance. From 4 on the two chrominance components alternate: block 4 gives
// 1, block 5 gives 2, block 6 gives 1 again.
int32_t blockComponent(int32_t b) { return b < 4 ? 0 : 1 + (b & 1); }

// A run/level pair of a block coder (level non-zero, run 0..63): a table
// code with its sign in one write, anything else through putRunLevel.
inline bool putPair(BitBurst& b, const VlcCode (&codes)[32][41], int32_t run, int32_t level,
                    int32_t table, bool mpeg1) {
    // The table is indexed by magnitude and the sign goes in the added last bit, so run 2 with
    // level -3 looks up codes[2][3] and appends a 1. Length 0 marks a pair without a code.
    const int32_t magnitude = level < 0 ? -level : level;
    if (run <= 31 && magnitude <= 40) {
        const VlcCode code = codes[run][magnitude];
        if (code.length) {
            b.put((uint32_t{code.code} << 1) | (level < 0 ? 1u : 0u), code.length + 1);
            return true;
        }
    }
    // resume() must follow on failure too, since the callers still finish the burst before they
    // return false.
    const bool ok = putRunLevel(b.hold(), run, level, table, mpeg1);
    b.resume();
    return ok;
}

bool codeIntraBlock(BitstreamWriter& w, const int16_t* block, int32_t cc, SliceState& s,
                    const PictureState& pic, bool mpeg1) {
    // The DC level goes out as the difference from the previous block of the same component. The
    // predictor moves on once that difference has been accepted.
    const int32_t dc = block[0];
    if (!putDcDifference(w, dc - s.dcPred[cc], cc, mpeg1)) return false;
    s.dcPred[cc] = dc;
    const uint8_t* scan = pic.altscan ? kAlternateScan : kZigzagScan;
    const int32_t table = pic.intravlc;
    const auto& codes = coefficientCodes()[table];
    BitBurst b(w);
    int32_t next = 1;
    // The mask holds one bit per scan position, and m &= m - 1 drops the lowest. Bit 0 is cleared
    // because the DC has its own code. With bits 3 and 7 set the runs are 3 - 1 = 2 and 7 - 4 = 3.
    for (uint64_t m = nonzeroInScanOrder(block, pic.altscan) & ~uint64_t{1}; m != 0; m &= m - 1) {
        const int32_t n = __builtin_ctzll(m);
        if (!putPair(b, codes, n - next, block[scan[n]], table, mpeg1)) {
            b.finish();
            return false;
        }
        next = n + 1;
    }
    // End of block: 0110 with the intra table, 10 with the other.
    if (table)
        b.put(6, 4);
    else
        b.put(2, 2);
    b.finish();
    return true;
}

bool codeNonIntraBlock(BitstreamWriter& w, const int16_t* block, const PictureState& pic,
                       bool mpeg1) {
    const uint8_t* scan = pic.altscan ? kAlternateScan : kZigzagScan;
    uint64_t m = nonzeroInScanOrder(block, pic.altscan);
    BitBurst b(w);
    int32_t next = 0;
    // An end of block cannot come first in a coded block, so its pattern 10 is free here to mean
    // +1, and 11 means -1. An empty block must therefore not reach this function: its lone end
    // code would be read as a level of +1.
    if (m & 1) {
        const int32_t level = block[scan[0]];
        if (level == 1 || level == -1) {
            b.put(level < 0 ? 3 : 2, 2);  // short code of a first level of 1
            m &= m - 1;
            next = 1;
        }
    }
    const auto& codes = coefficientCodes()[0];
    for (; m != 0; m &= m - 1) {
        const int32_t n = __builtin_ctzll(m);
        if (!putPair(b, codes, n - next, block[scan[n]], 0, mpeg1)) {
            b.finish();
            return false;
        }
        next = n + 1;
    }
    b.put(2, 2);
    b.finish();
    return true;
}

// One vector (frame or field) of direction dir, then the predictors.
void codeVector(BitstreamWriter& w, const MacroblockInfo& mb, int32_t dir, SliceState& s,
                const PictureState& pic) {
    const int32_t hf = dir == 0 ? pic.forw_hor_f_code : pic.back_hor_f_code;
    const int32_t vf = dir == 0 ? pic.forw_vert_f_code : pic.back_vert_f_code;
    if (mb.motionType == kMotionFrame || pic.frame_pred_dct) {
        putMotionComponent(w, mb.mv[0][dir][0] - s.pmv[0][dir][0], hf);
        putMotionComponent(w, mb.mv[0][dir][1] - s.pmv[0][dir][1], vf);
        // A frame vector fills both predictor rows, so that a field vector of the next macroblock
        // is predicted from it whichever row it uses.
        s.pmv[0][dir][0] = s.pmv[1][dir][0] = mb.mv[0][dir][0];
        s.pmv[0][dir][1] = s.pmv[1][dir][1] = mb.mv[0][dir][1];
        return;
    }
    if (mb.motionType == kMotionField) {
        for (int r = 0; r < 2; ++r) {
            putbit(w, mb.fieldSelect[r][dir]);
            putMotionComponent(w, mb.mv[r][dir][0] - s.pmv[r][dir][0], hf);
            // Both sides are halved before subtracting, as a decoder halves its predictor. Vector
            // 8 against predictor 5 sends 4 - 2 = 2, while halving the difference would give 1.
            putMotionComponent(w, (mb.mv[r][dir][1] >> 1) - (s.pmv[r][dir][1] >> 1), vf);
            s.pmv[r][dir][0] = mb.mv[r][dir][0];
            s.pmv[r][dir][1] = mb.mv[r][dir][1];
        }
        return;
    }
    // Dual prime: the same-parity vector in field units and the differential.
    putMotionComponent(w, mb.mv[0][dir][0] - s.pmv[0][dir][0], hf);
    // The differential takes 0 for none, 10 for a positive and 11 for a negative step.
    putbits(w, mb.dualPrime[0] == 0 ? 0 : (mb.dualPrime[0] > 0 ? 2 : 3), mb.dualPrime[0] ? 2 : 1);
    putMotionComponent(w, (mb.mv[0][dir][1] >> 1) - (s.pmv[0][dir][1] >> 1), vf);
    putbits(w, mb.dualPrime[1] == 0 ? 0 : (mb.dualPrime[1] > 0 ? 2 : 3), mb.dualPrime[1] ? 2 : 1);
    s.pmv[0][dir][0] = s.pmv[1][dir][0] = mb.mv[0][dir][0];
    s.pmv[0][dir][1] = s.pmv[1][dir][1] = mb.mv[0][dir][1];
}

void putSliceHeader(BitstreamWriter& w, int32_t row, SliceState& s, const PictureState& pic,
                    const VideoEncoder& e) {
    alignBits(w);
    // Tall MPEG-2 pictures have more rows than slice start codes, so the row number is split: row
    // 130 sends 0x103 and then 1 in the three extension bits.
    if (!e.mpeg1 && e.vertical_size > 2800) {
        putbits(w, 0x101 + (row & 127), 32);
        putbits(w, row >> 7, 3);
    } else {
        putbits(w, 0x101 + row, 32);
    }
    putbits(w, scaleCode(s.lastScale, pic.q_scale_type), 5);
    putbit(w, 0);  // extra_bit_slice
    // A decoder restarts its predictors at a slice header, so these must restart with it. That
    // also lets a row be coded without the one above.
    resetDc(s);
    resetPmv(s);
    s.addressIncrement = 1;
}

}  // namespace

// Quantises the blocks in place and returns the coded block pattern, with block 0 in the highest
// of its n bits. Intra macroblocks report all blocks as coded. Under constant bit rate mquant may
// come back larger than it was given.
int32_t quantiseMacroblock(MacroblockInfo& mb, int16_t* blocks, int32_t& mquant, bool cbr) {
    VideoEncoder& e = videoEncoder();
    const SettingsRecord& p = encodingRun().params;
    const int32_t n = e.block_count;
    if (mb.mbType & kMbIntra) {
        int16_t copy[12 * 64];
        if (cbr) std::memcpy(copy, blocks, n * 64 * sizeof(int16_t));
        for (;;) {
            bool clipped = false;
            for (int b = 0; b < n; ++b) {
                clipped |= kernels().quantiseIntra(blocks + 64 * b, p.intraDcPrecision, e.intra_q,
                                                   e.intra_q_magic, mquant, e.mpeg1);
            }
            // Clipped levels under constant bit rate repeat the whole macroblock with a scale 2
            // higher, from the saved coefficients because quantising overwrote them. Starting at 4
            // with two clipped passes ends at 8. Reaching the bound ends the loop even if levels
            // still clip.
            if (!cbr || !clipped || mquant >= e.intra_q[31]) break;
            mquant += 2;
            std::memcpy(blocks, copy, n * 64 * sizeof(int16_t));
        }
        return (1 << n) - 1;
    }
    const bool fast = kernelState().variant != 0;
    int32_t cbp = 0;
    for (int b = 0; b < n; ++b) {
        int16_t* block = blocks + 64 * b;
        const bool coded = fast ? kernels().quantiseNonIntra(block, e.inter_q16,
                                                             e.inter_q_reciprocal, mquant, e.mpeg1)
                                : quantiseNonIntra(block, e.inter_q16, mquant, e.mpeg1);
        // With 6 blocks, block 0 sets 32 and block 5 sets 1.
        if (coded) cbp |= 1 << (n - 1 - b);
    }
    return cbp;
}

namespace {

// Asked for macroblocks without coefficients. In a P picture a skip means a zero vector, so having
// no forward flag is enough. In a B picture a decoder repeats the previous prediction, so
// directions and vectors must match it exactly.
bool canSkip(const MacroblockInfo& mb, const SliceState& s, const PictureState& pic) {
    if (pic.pict_type == 2) return (mb.mbType & kMbForward) == 0;
    if (pic.pict_type != 3 || mb.motionType != kMotionFrame) return false;
    const int32_t dirs = mb.mbType & (kMbForward | kMbBackward);
    if (dirs == 0 || dirs != (s.previousMbType & (kMbForward | kMbBackward))) return false;
    if ((s.previousMbType & kMbIntra) || s.previousMotionType != kMotionFrame) return false;
    for (int dir = 0; dir < 2; ++dir) {
        const int32_t flag = dir == 0 ? kMbForward : kMbBackward;
        if ((dirs & flag) &&
            (mb.mv[0][dir][0] != s.pmv[0][dir][0] || mb.mv[0][dir][1] != s.pmv[0][dir][1])) {
            return false;
        }
    }
    return true;
}

bool writeMacroblock(BitstreamWriter& w, MacroblockInfo& mb, const int16_t* blocks, SliceState& s,
                     const PictureState& pic, const VideoEncoder& e) {
    putAddressIncrement(w, s.addressIncrement);
    s.addressIncrement = 1;
    putCode(w, macroblockTypeCode(pic.pict_type, mb.mbType));
    const bool motion = (mb.mbType & (kMbForward | kMbBackward)) != 0;
    // With frame_pred_dct set, a decoder assumes frame prediction and frame DCT, so neither field
    // is sent.
    if (!pic.frame_pred_dct) {
        if (motion) putbits(w, mb.motionType, 2);
        if (mb.mbType & (kMbIntra | kMbPattern)) putbit(w, mb.dctType);
    }
    if (mb.mbType & kMbQuant) {
        putbits(w, scaleCode(mb.mquant, pic.q_scale_type), 5);
        s.lastScale = mb.mquant;
    }
    if (mb.mbType & kMbForward) codeVector(w, mb, 0, s, pic);
    if (mb.mbType & kMbBackward) codeVector(w, mb, 1, s, pic);
    const int32_t n = e.block_count;
    if (mb.mbType & kMbPattern) {
        // The table code covers the first 6 blocks and the others follow as plain bits. With 8
        // blocks, pattern 10000001 looks up entry 32 and then sends 01.
        putCode(w, kCodedBlockPattern[(mb.cbp >> (n - 6)) & 63]);
        if (n > 6) putbits(w, mb.cbp & ((1 << (n - 6)) - 1), n - 6);
    }
    for (int b = 0; b < n; ++b) {
        if (!(mb.cbp & (1 << (n - 1 - b)))) continue;
        const int16_t* block = blocks + 64 * b;
        const bool ok = (mb.mbType & kMbIntra)
                            ? codeIntraBlock(w, block, blockComponent(b), s, pic, e.mpeg1)
                            : codeNonIntraBlock(w, block, pic, e.mpeg1);
        if (!ok) return false;
    }
    // These resets mirror the decoder's: DC prediction restarts after a macroblock that is not
    // intra, vector prediction after an intra one or a P macroblock without a vector.
    if (!(mb.mbType & kMbIntra)) resetDc(s);
    if ((mb.mbType & kMbIntra) || (pic.pict_type == 2 && !(mb.mbType & kMbForward))) resetPmv(s);
    s.previousMbType = mb.mbType;
    s.previousMotionType = mb.motionType;
    return true;
}

}  // namespace

// An escape stands for 33, so an increment of 70 sends two escapes and then the code for 4.
void putAddressIncrement(BitstreamWriter& w, int32_t increment) {
    while (increment > 33) {
        putbits(w, 8, 11);  // macroblock_escape
        increment -= 33;
    }
    putCode(w, kAddressIncrement[increment]);
}

void putMotionComponent(BitstreamWriter& w, int32_t delta, int32_t fCode) {
    const int32_t r = fCode - 1;
    const int32_t range = 16 << r;
    // Vectors wrap modulo 2 * range, which brings a difference into [-range, range). With fCode 2
    // the range is 32, so 40 becomes -24: code 12, sign 1 and residual 1. One wrap is tried each
    // way; a difference still outside is reported.
    if (delta >= range) delta -= 2 * range;
    if (delta < -range) delta += 2 * range;
    if (delta >= range || delta < -range) postDiagnostic("Invalid motion vector.");
    const int32_t magnitude = std::abs(delta);
    const int32_t code = (magnitude + (1 << r) - 1) >> r;
    // In range the code is at most 16; the cap keeps a reported vector from indexing further.
    putCode(w, kMotionCode[code > 16 ? 16 : code]);
    if (code != 0) putbit(w, delta < 0 ? 1 : 0);
    if (r > 0 && code != 0) putbits(w, (magnitude + (1 << r) - 1) & ((1 << r) - 1), r);
}

bool putRunLevel(BitstreamWriter& w, int32_t run, int32_t level, int32_t table, bool mpeg1) {
    const int32_t magnitude = std::abs(level);
    // Level 0 has no code, and the limits are the largest magnitudes the escape forms below are
    // used for.
    if (run < 0 || run > 63 || level == 0 || magnitude > (mpeg1 ? 255 : 2047)) {
        postMessage("AC value out of range (run=%d, signed_level=%d)\n", run, level);
        return false;
    }
    const VlcCode code = coefficientCode(table, run, magnitude);
    if (code.length) {
        putbits(w, (code.code << 1) | (level < 0 ? 1u : 0u), code.length + 1);  // sign follows
        return true;
    }
    putbits(w, 1, 6);  // escape
    putbits(w, run, 6);
    if (!mpeg1) {
        // Twelve bits of two's complement: -5 goes out as 0xFFB.
        putbits(w, static_cast<uint32_t>(level) & 0xFFF, 12);
    } else {
        // MPEG-1 escapes hold levels up to 127 in one byte and put a prefix byte before larger
        // ones: 200 is sent as 0x00 0xC8, -200 as 0x80 0x38.
        if (level > 127) putbits(w, 0x00, 8);
        if (level < -127) putbits(w, 0x80, 8);
        putbits(w, static_cast<uint32_t>(level) & 0xFF, 8);
    }
    return true;
}

bool putDcDifference(BitstreamWriter& w, int32_t diff, int32_t cc, bool mpeg1) {
    const int32_t magnitude = std::abs(diff);
    if (magnitude >= (mpeg1 ? 256 : 2048)) {
        postMessage("DC value out of range (%d)\n", diff);
        return false;
    }
    // The size is the bit length of the magnitude; zero is set apart because __builtin_clz is
    // undefined for it.
    const int32_t size = magnitude ? 32 - __builtin_clz(static_cast<uint32_t>(magnitude)) : 0;
    putCode(w, cc == 0 ? kDcSizeLuminance[size] : kDcSizeChrominance[size]);
    // A negative difference is shifted so that its top bit is 0: with size 3, 5 sends 101 and -5
    // sends 2, or 010.
    if (size > 0) putbits(w, static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
    return true;
}

namespace {

// Row j of the picture: its slice header when one starts there, then its
// macroblocks, quantised here unless ahead.
bool codeRow(BitstreamWriter& w, int32_t j, SliceState& s, bool quantisedAhead) {
    VideoEncoder& e = videoEncoder();
    const SettingsRecord& p = encodingRun().params;
    const PictureState& pic = e.picture;
    const bool cbr = p.constantBitRate != 0;
    const int32_t n = e.block_count;
    for (int32_t i = 0; i < e.mb_width; ++i) {
        const int32_t k = j * e.mb_width + i;
        // Without sliceEveryRow a single slice runs through the whole picture, and s carries over
        // from row to row.
        if (i == 0 && (j == 0 || p.sliceEveryRow)) putSliceHeader(w, j, s, pic, e);
        MacroblockInfo& stored = e.mbinfo[k];
        int16_t* blocks = e.blocks + static_cast<size_t>(k) * n * 64;
        if (!quantisedAhead) {
            int32_t mquant = cbr ? rcCalcMquant(k) : pic.fixedScale;
            stored.cbp = quantiseMacroblock(stored, blocks, mquant, cbr);
            stored.mquant = mquant;
        }
        // The flags of the written type stay in a copy: the reconstruction
        // may be reading the stored macroblock meanwhile.
        MacroblockInfo mb = stored;
        mb.mbType &= kMbIntra | kMbForward | kMbBackward;
        const int32_t mquant = mb.mquant;
        if (cbr) rcUpdateMquant(mquant);
        if (mb.cbp && !(mb.mbType & kMbIntra)) mb.mbType |= kMbPattern;
        // The scale is sent only along with coefficients. A macroblock without any leaves
        // lastScale alone, a rule codeSlicesApart() relies on.
        if (mb.cbp && mquant != s.lastScale) mb.mbType |= kMbQuant;
        // The first and last macroblock of a slice must be written; here this holds for both ends
        // of each row, even inside a longer slice.
        const bool rowEnd = i == 0 || i == e.mb_width - 1;
        if (!rowEnd && mb.cbp == 0 && canSkip(mb, s, pic)) {
            ++s.addressIncrement;
            // A skip in a P picture resets the decoder's predictors. In a B picture the vectors
            // carry on, and the last written macroblock was not intra, so the DC predictors are
            // reset already.
            if (pic.pict_type == 2) {
                resetPmv(s);
                resetDc(s);
            }
            continue;
        }
        // Reached at row ends, where skipping is barred: P pictures have no type for a macroblock
        // with neither vector nor coefficients, so an explicit zero vector is sent.
        if (pic.pict_type == 2 && mb.cbp == 0 && !(mb.mbType & kMbForward)) {
            mb.mbType |= kMbForward;
            mb.mv[0][0][0] = mb.mv[0][0][1] = 0;
            mb.motionType = kMotionFrame;
        }
        if (!writeMacroblock(w, mb, blocks, s, pic, e)) return false;
    }
    return true;
}

// The rate control's picture start, the picture header and its extension.
void startPicture() {
    VideoEncoder& e = videoEncoder();
    if (encodingRun().params.constantBitRate) {
        rcInitPicture(e.picture.pict_type == 3 ? e.auxorg : e.neworg);
        // Computed before the header is written, since the picture header carries the delay.
        calcVbvDelay();
    }
    putPictureHeader();
    if (!e.mpeg1) putPictureCodingExtension();
}

// A slice of one row coded apart from the others: every row starts one, and
// with the blocks quantised ahead only the quantiser carries over from the
// row before, which the stored macroblocks give.
struct RowSlice {
    std::vector<uint8_t> bytes;  // whole bytes
    PartialByte tail{};
    StageRecording texts;  // its messages, handed on in row order
    int32_t startScale = 0;
    bool ok = false;
};

// The slices of rows 0..R-1, then, when a reconstruction is given, its rows
// as jobs R..2R-1: both threads take them in that order.
struct SlicesAndReconstruction : PictureRows {
    std::vector<std::unique_ptr<RowSlice>> slices;  // kept from picture to picture
    const YuvFrame* prediction = nullptr;
    YuvFrame* reconstruction = nullptr;

    void runRow(int32_t k) const override {
        const int32_t rows = int32_t(slices.size());
        // With 30 rows, job 12 codes the slice of row 12 and job 42 reconstructs that row.
        if (k >= rows) return reconstructRow(*prediction, *reconstruction, k - rows);
        RowSlice& r = *slices[k];
        // One buffer per thread, as two rows may be coded at the same time.
        thread_local std::vector<uint8_t> buffer(kBitstreamBufferBytes);
        BitstreamWriter w;
        r.bytes.clear();
        openMemoryWriter(w, buffer.data(), &r.bytes);
        SliceState s{};
        s.lastScale = r.startScale;
        r.texts.clear();
        // Messages are held back per row because rows finish in no fixed order; the former
        // recording is put back afterwards.
        StageRecording* outer = recordOnThisThread(&r.texts);
        r.ok = codeRow(w, k, s, true);
        recordOnThisThread(outer);
        r.tail = closeMemoryWriter(w);
    }
};

SlicesAndReconstruction& slicesApart() {
    static SlicesAndReconstruction job;
    return job;
}

bool codeSlicesApart(const YuvFrame& prediction, YuvFrame* reconstruction) {
    const VideoEncoder& e = videoEncoder();
    SlicesAndReconstruction& job = slicesApart();
    const int32_t rows = e.mb_height2;
    while (int32_t(job.slices.size()) < rows) job.slices.push_back(std::make_unique<RowSlice>());
    job.slices.resize(size_t(rows));
    // Follows lastScale through the picture before any row is coded. From a fixed scale of 8, a
    // coded macroblock at 10 makes the next row start at 10, while one without coefficients
    // changes nothing.
    int32_t scale = e.picture.fixedScale;
    for (int32_t j = 0; j < rows; ++j) {
        job.slices[j]->startScale = scale;
        for (int32_t i = 0; i < e.mb_width; ++i) {
            const MacroblockInfo& mb = e.mbinfo[j * e.mb_width + i];
            if (mb.cbp) scale = mb.mquant;
        }
    }
    job.prediction = &prediction;
    job.reconstruction = reconstruction;
    runPictureRows(job, reconstruction ? 2 * rows : rows);
    BitstreamWriter& w = videoEncoder().writer;
    for (const auto& r : job.slices) {
        // Each row was coded from a byte boundary in its own buffer, so the picture's writer must
        // stand on one too.
        alignBits(w);  // as before each slice header
        putBytes(w, r->bytes, r->tail);
        r->texts.replay();
        // Tested after the replay, so the messages of the failing row still come out; those of
        // later rows are dropped.
        if (!r->ok) return false;
    }
    return true;
}

}  // namespace

bool codePicture(bool quantisedAhead) {
    startPicture();
    const bool cbr = encodingRun().params.constantBitRate != 0;
    SliceState s{};
    s.lastScale = cbr ? rcStartMquant() : videoEncoder().picture.fixedScale;
    for (int32_t j = 0; j < videoEncoder().mb_height2; ++j) {
        if (!codeRow(videoEncoder().writer, j, s, quantisedAhead)) return false;
    }
    // Skipped when a row failed, so the rate control closes only pictures written in full.
    if (cbr) rcUpdatePicture();
    return true;
}

bool codePictureQuantisedAhead(const YuvFrame& prediction, YuvFrame* reconstruction) {
    if (encodingRun().params.sliceEveryRow) {
        startPicture();
        return codeSlicesApart(prediction, reconstruction);
    }
    if (!reconstruction) return codePicture(true);
    // The second thread reconstructs while this one writes the picture.
    startReconstruction(prediction, *reconstruction);
    // The result is held until the second thread is done, even after a failure, because that
    // thread still uses both frames.
    const bool coded = codePicture(true);
    finishReconstruction();
    return coded;
}

}  // namespace morvane
