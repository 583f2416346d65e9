// The sequence loop: codes frameCount pictures in coding order with GOP
// structure, reference roles and, when bit-rate limits are set, GOP
// correction by coding a GOP again with another quantiser.
#include "video/video_stage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/frame_timing.h"
#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/frame_input.h"
#include "video/headers.h"
#include "video/kernels.h"
#include "video/motion_estimation.h"
#include "video/picture_coding.h"
#include "video/prediction.h"
#include "video/rate_control.h"
#include "video/sequence_order.h"
#include "video/setup.h"
#include "video/transform.h"
#include "video/vlc_tables.h"

namespace morvane {
namespace {

struct GopCorrection {
    int32_t savedI;
    double savedBits;
    double maxGopBits, minGopBits, avgGopBits, bank;
    bool raised;
    bool codingAgain;  // the GOP from savedI is being coded again
    int32_t settingsQuantiser;
    BitStatistics statistics;
};

ReconstructionTap g_tap = nullptr;

SettingsRecord& params() { return encodingRun().params; }

YuvFrame* roleFrames(VideoEncoder& e, int32_t index) {
    YuvFrame* roles[7] = {&e.newref, &e.oldref, &e.aux, &e.neworg, &e.oldorg, &e.auxorg, &e.pred};
    return roles[index];
}

void copyFrame(uint8_t* to, const uint8_t* from, const VideoEncoder& e) {
    std::memcpy(to, from, static_cast<size_t>(lumaBytes(e) + 2 * chromaBytes(e)));
}

// The roles whose pictures a GOP coded again reads before writing: the newer
// reference, which becomes the older one at the I picture. Every other
// picture is written whole before it is read (the I and B reconstructions,
// the prediction), and the source roles show cached pictures that the cache
// keeps unchanged while the GOP may be coded again.
constexpr int32_t kKeptRoles[kUndoPictures] = {0};

// Undo copies of the seven pictures' roles and of the kept pictures.
void takeUndoCopies(VideoEncoder& e) {
    const size_t one = static_cast<size_t>(lumaBytes(e) + 2 * chromaBytes(e));
    for (int32_t r = 0; r < 7; ++r) e.undoRoles[r] = *roleFrames(e, r);
    for (int32_t k = 0; k < kUndoPictures; ++k)
        copyFrame(e.undoPlanes + k * one, e.undoRoles[kKeptRoles[k]].plane[0], e);
}

void restoreUndoCopies(VideoEncoder& e) {
    const size_t one = static_cast<size_t>(lumaBytes(e) + 2 * chromaBytes(e));
    for (int32_t r = 0; r < 7; ++r) *roleFrames(e, r) = e.undoRoles[r];
    for (int32_t k = 0; k < kUndoPictures; ++k)
        copyFrame(e.undoRoles[kKeptRoles[k]].plane[0], e.undoPlanes + k * one, e);
}

void acceptGop(GopCorrection& g, VideoEncoder& e, int32_t i) {
    SettingsRecord& p = params();
    saveStatistics(g.statistics);
    checkpoint(e.writer, e.undoWriter);
    g.savedI = i;
    g.savedBits = bitcount(e.writer);
    p.fixedQuantiser = g.settingsQuantiser;
    g.codingAgain = false;
    takeUndoCopies(e);
    keepSearchAnchors();
}

void startGopCorrection(GopCorrection& g, VideoEncoder& e) {
    const SettingsRecord& p = params();
    const double rate = picturesPerSecond();
    g.maxGopBits = p.maxBitRate != 0 ? std::floor(p.N * p.maxBitRate / rate) : INT32_MAX;
    g.minGopBits = p.minBitRate != 0 ? std::floor(p.N * p.minBitRate / rate) : 0;
    if (p.avgBitRate > 0 && p.constantBitRate == 0) {
        g.bank = p.rateBankBits > 0 ? p.rateBankBits : 40000000;
        g.avgGopBits = std::floor(p.N * p.avgBitRate / rate);
    } else {
        g.bank = 0;
        g.avgGopBits = INT32_MAX;
    }
    g.raised = false;
    g.settingsQuantiser = p.fixedQuantiser;
    acceptGop(g, e, 0);
}

// Checks the GOP that ends before coding index i. Returns the coding index
// to continue with: i when accepted, the GOP's start when it is coded again.
int32_t checkGop(GopCorrection& g, VideoEncoder& e, int32_t i) {
    SettingsRecord& p = params();
    const int32_t q = p.fixedQuantiser;
    const double rate = picturesPerSecond();
    const double gopBits = bitcount(e.writer) - g.savedBits;
    const double limit = std::floor(g.bank / (rate * 10 / p.N) + g.avgGopBits);
    int32_t next = 0;
    if ((gopBits > g.maxGopBits || gopBits > limit) && q < 31) {
        g.raised = true;
        const double target = std::min(limit, g.maxGopBits);
        next = static_cast<int32_t>(std::floor(gopBits / target * q + 0.5));
        if (next <= q) next = q + 1;
    } else if (gopBits < g.minGopBits && !g.raised && q > 1) {
        const double target = std::min(limit, g.minGopBits);
        next = static_cast<int32_t>(std::floor(gopBits / target * q + 0.5)) + 1;
        if (next >= q) next = q - 1;
    } else {
        g.raised = false;
        if (p.avgBitRate > 0 && p.constantBitRate == 0) g.bank += g.avgGopBits - gopBits;
        acceptGop(g, e, i);
        return i;
    }
    postDiagnostic("GOP of %.0f bits coded again with quantiser %d", gopBits, next);
    restoreStatistics(g.statistics);
    restore(e.writer, e.undoWriter);
    p.fixedQuantiser = std::clamp(next, 1, 31);
    restoreUndoCopies(e);
    restoreSearchAnchors();
    g.codingAgain = true;
    return g.savedI;
}

void setPictureValues(PictureState& pic, const CodingStep& step, int32_t gopStart) {
    const SettingsRecord& p = params();
    const int32_t t = step.pictureType - 1;
    pic.pict_type = step.pictureType;
    pic.temp_ref = step.displayIndex - gopStart;
    pic.forw_hor_f_code = pic.forw_vert_f_code = pic.back_hor_f_code = pic.back_vert_f_code = 15;
    pic.sxf = pic.syf = pic.sxb = pic.syb = 0;
    if (step.pictureType != 1) {
        const int32_t* m = p.motionTable[step.motionEntry];
        pic.forw_hor_f_code = m[0];
        pic.forw_vert_f_code = m[1];
        pic.sxf = m[2];
        pic.syf = m[3];
        if (step.pictureType == 3) {
            pic.back_hor_f_code = m[4];
            pic.back_vert_f_code = m[5];
            pic.sxb = m[6];
            pic.syb = m[7];
        }
    }
    pic.frame_pred_dct = p.framePredFrameDct[t];
    pic.intravlc = p.intraVlcFormat[t];
    pic.q_scale_type = p.qScaleType[t];
    pic.altscan = p.alternateScan[t];
    pic.topfirst = p.topFieldFirst;
    pic.repeatfirst = p.repeatFirstField;
    if (p.pulldown) {
        const PulldownFlags flags = pulldownFlags(step.displayIndex);
        pic.topfirst = flags.topFieldFirst;
        pic.repeatfirst = flags.repeatFirstField;
    }
    pic.prog_frame = p.progressiveFrame;
    const int32_t q = std::clamp(p.fixedQuantiser, 1, 31);
    pic.fixedScale = pic.q_scale_type ? kNonLinearScale[q] : 2 * q;
}

// MPEG-1 has one f_code per direction.
void unifyMpeg1FCodes(PictureState& pic) {
    pic.forw_hor_f_code = pic.forw_vert_f_code =
        std::max(pic.forw_hor_f_code, pic.forw_vert_f_code);
    pic.back_hor_f_code = pic.back_vert_f_code =
        std::max(pic.back_hor_f_code, pic.back_vert_f_code);
}

bool startSequence() {
    selectTransformKernels();
    selectMotionKernels();
    initColourConversion(params().matrixCoefficients);
    // The conversion is set: pictures may now be fetched ahead.
    if (motionThreads() > 1 && !startFramePrefetch()) {
        postDiagnostic("Pictures are fetched on the coding thread.");
    }
    rcInitSequence();
    return putSequenceHeaders();
}

// Everything for one picture once its type and roles are known.
enum class PictureResult { kCoded, kSourceEnded, kFailed };

PictureResult codeOnePicture(VideoEncoder& e, const CodingStep& step, int32_t gopStart) {
    const SettingsRecord& p = params();
    EncodingRun& run = encodingRun();
    PictureState& pic = e.picture;
    setPictureValues(pic, step, gopStart);
    const bool b = step.pictureType == 3;
    YuvFrame& current = b ? e.auxorg : e.neworg;
    YuvFrame& reconstruction = b ? e.aux : e.newref;
    const bool automatic = p.autoSearchRange > 7;
    if (automatic) motionMaxima() = MotionMaxima{};
    if (!viewFrame(current, run.startFrame + step.displayIndex)) {
        return step.codingIndex > 0 ? PictureResult::kSourceEnded : PictureResult::kFailed;
    }
    const int32_t count = e.mb_width * e.mb_height2;
    for (int32_t k = 0; k < count; ++k) e.mbinfo[k].dctType = 0;
    // Without constant bit rate every macroblock takes the picture's scale, so
    // quantisation joins the transform.
    const int32_t aheadScale = p.constantBitRate ? 0 : pic.fixedScale;
    // Each row is predicted and transformed right after its motion decisions.
    const PredictedTransform transform({e.oldref, e.newref, e.mbinfo, pic.pict_type}, e.pred,
                                       current, aheadScale);
    if (!estimateMotion(e.oldorg, e.neworg, e.oldref, e.newref, current, reconstruction, pic.sxf,
                        pic.syf, pic.sxb, pic.syb, e.mbinfo, pic.pict_type, false, false,
                        &transform)) {
        return PictureResult::kFailed;
    }
    transform.reportInvalidMotion();
    if (automatic && pic.pict_type != 1) updateFCodes();
    if (e.mpeg1) unifyMpeg1FCodes(pic);
    // Nothing reads the reconstruction of a B picture but the tap.
    const bool reconstruct = !b || g_tap;
    bool coded = true;
    if (aheadScale != 0) {
        coded = codePictureQuantisedAhead(e.pred, reconstruct ? &reconstruction : nullptr);
    } else {
        coded = codePicture(false);
        if (reconstruct) reconstructPicture(e.pred, reconstruction);
    }
    if (!coded) return PictureResult::kFailed;
    pictureStatistics();
    if (g_tap) g_tap(step.displayIndex, reconstruction);
    return PictureResult::kCoded;
}

// Headers due at a GOP's I picture.
bool startGop(const CodingStep& step, int32_t gopStart) {
    const SettingsRecord& p = params();
    const int32_t frameCount = encodingRun().frameCount;
    if (p.constantBitRate) {
        const GopSize size = gopSize(p.N, p.M, gopStart, frameCount, p.closedGops != 0);
        rcInitGop(size.np, size.nb);
    }
    if (step.codingIndex > 0 && !putSequenceHeaders()) return false;
    putGopHeader(gopStart, step.codingIndex == 0 || p.closedGops != 0);
    return true;
}

bool fail() {
    releaseEncoder();
    return false;
}

// A failed write of this stage names its file and the system's reason; one of
// the stage beside it has been reported there.
void reportWriteFailure(const BitstreamWriter& w) {
    if (w.writeFailed)
        postMessage("Unable to write to %s: %s.", encodingRun().videoStreamFileName,
                    systemReason(w.errorNumber).c_str());
    else
        postMessage("Unable to write to output file.");
}

bool finishSequence(VideoEncoder& e, int32_t settingsQuantiser) {
    SettingsRecord& p = params();
    p.fixedQuantiser = settingsQuantiser;
    if (p.writeSequenceEnd) putSequenceEnd();
    const bool written = bitstreamClose(e.writer);
    bool ok = written;
    if (!written) reportWriteFailure(e.writer);
    reportProgress("Video encoding finished", 100);
    if (ok && e.rateMode == RateMode::kMaximumRateFile) {
        ok = maximumRatePass(maxBitsPerSecond()) == 0;
        if (!ok) postMessage("Unable to write the maximum bit rate into the video stream.");
    }
    releaseEncoder();
    return ok;
}

}  // namespace

void setReconstructionTap(ReconstructionTap tap) { g_tap = tap; }

bool encodeVideo() {
    VideoEncoder& e = videoEncoder();
    SettingsRecord& p = params();
    EncodingRun& run = encodingRun();
    if (!setupEncoder() || !startSequence()) return fail();
    const int32_t settingsQuantiser = p.fixedQuantiser;
    GopCorrection gop{};
    const bool correcting = e.rateMode == RateMode::kGopCorrection;
    if (correcting) startGopCorrection(gop, e);

    for (int32_t i = 0; i < run.frameCount; ++i) {
        if (cancelRequested()) return fail();
        if (run.writeError) {
            reportWriteFailure(e.writer);
            return fail();
        }
        reportProgress("Encoding video",
                       std::min(99, static_cast<int32_t>(100LL * i / run.frameCount)));
        const int32_t gopStart = gopStartOf(i, p.N, p.M, p.closedGops != 0);
        if (correcting && i == gopStart && i > gop.savedI) {
            const int32_t next = checkGop(gop, e, i);
            if (next != i) {
                i = next - 1;
                continue;
            }
        }
        const CodingStep step = codingStep(i, p.N, p.M, run.frameCount, p.closedGops != 0);
        if (correcting) selectSearchMemo(i - gopStart, gop.codingAgain);
        if (step.pictureType != 3) {
            std::swap(e.oldorg, e.neworg);
            std::swap(e.oldref, e.newref);
        }
        if (step.pictureType == 1 && !startGop(step, gopStart)) return fail();
        const PictureResult result = codeOnePicture(e, step, gopStart);
        if (result == PictureResult::kSourceEnded) break;
        if (result == PictureResult::kFailed) {
            p.fixedQuantiser = settingsQuantiser;
            return fail();
        }
    }
    if (run.writeError) {
        reportWriteFailure(e.writer);
        p.fixedQuantiser = settingsQuantiser;
        return fail();
    }
    return finishSequence(e, settingsQuantiser);
}

}  // namespace morvane
