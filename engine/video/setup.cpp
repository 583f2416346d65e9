/*
 * Prepares the one shared VideoEncoder for a run, releases it again, and picks the motion vector
 * codes of each picture. setupEncoder works from the run's settings: the rate mode decides which
 * extra buffers and files are made, and the geometry sizes the allocations. It stops at the first
 * failure and leaves what it has acquired in the encoder, where releaseEncoder finds it.
 * updateFCodes is separate and reads the motion maxima of the current picture.
 */
#include "video/setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/frame_input.h"
#include "video/kernels.h"
#include "video/motion_estimation.h"
#include "video/quantise.h"

namespace morvane {
namespace {

// One block holding the three planes of a picture, 32-byte aligned.
bool allocateFrame(YuvFrame& f, const VideoEncoder& e) {
    const size_t luma = static_cast<size_t>(lumaBytes(e));
    const size_t chroma = static_cast<size_t>(chromaBytes(e));
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes would become
    // 128.
    const size_t total = (luma + 2 * chroma + 31) & ~size_t{31};
    auto* base = static_cast<uint8_t*>(std::aligned_alloc(32, total));
    if (!base) return false;
    f.plane[0] = base;
    // The chroma planes point into the same block, so freeFrame frees plane[0] alone.
    f.plane[1] = base + luma;
    f.plane[2] = base + luma + chroma;
    return true;
}

void freeFrame(YuvFrame& f) {
    std::free(f.plane[0]);
    f = YuvFrame{};
}

bool openMaxRateFile(VideoEncoder& e) {
    // Next to the stream, under an unpredictable name.
    std::string dir = encodingRun().videoStreamFileName;
    const size_t slash = dir.rfind('/');
    // A stream named "out/a" gives "out", and a bare name gives the current directory.
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    const std::string pattern = dir + "/tmp_sXXXXXX";
    // The name has to fit with its terminating zero.
    if (pattern.size() >= sizeof e.maxRateFileName) return false;
    std::strcpy(e.maxRateFileName, pattern.c_str());
    // mkstemp writes the real name over the six X's in place, so the encoder then holds the name
    // to delete.
    const int fd = ::mkstemp(e.maxRateFileName);
    if (fd < 0) {
        // No file was made, so an empty name keeps releaseEncoder from deleting one.
        e.maxRateFileName[0] = 0;
        return false;
    }
    e.maxRateFile = ::fdopen(fd, "w+b");
    if (!e.maxRateFile) {
        ::close(fd);
        // The name stays set here, since the file exists and releaseEncoder has to remove it.
        return false;
    }
    return true;
}

void deriveGeometry(VideoEncoder& e, const SettingsRecord& p) {
    const EncodingRun& run = encodingRun();
    e.horizontal_size = run.horizontalSize;
    e.vertical_size = run.verticalSize;
    e.mb_width = (e.horizontal_size + 15) / 16;
    // Interlaced material needs whole macroblock rows in each field, so the row count is even: 400
    // lines make 25 rows when progressive and 26 otherwise.
    e.mb_height =
        p.progressiveSequence ? (e.vertical_size + 15) / 16 : 2 * ((e.vertical_size + 31) / 32);
    e.mb_height2 = p.fieldPictures ? e.mb_height / 2 : e.mb_height;
    e.width = 16 * e.mb_width;
    e.height = 16 * e.mb_height;
    e.chrom_width = p.chromaFormat == 3 ? e.width : e.width / 2;
    e.chrom_height = p.chromaFormat == 1 ? e.height / 2 : e.height;
    // Four luma blocks plus two, four or eight chroma blocks for 4:2:0, 4:2:2 and 4:4:4.
    e.block_count = p.chromaFormat == 1 ? 6 : (p.chromaFormat == 2 ? 8 : 12);
    e.framesPerSecond = static_cast<int32_t>(p.frameRate + 0.5);
}

// Constant bit rate wins over the three rate limits, and a single nonzero limit is enough for GOP
// correction. Without them MPEG-2 takes the maximum rate file and MPEG-1 a fixed quantiser.
RateMode chooseRateMode(const SettingsRecord& p) {
    if (p.constantBitRate) return RateMode::kRateControl;
    if (p.maxBitRate != 0 || p.avgBitRate != 0 || p.minBitRate != 0) {
        return RateMode::kGopCorrection;
    }
    return isMpeg2(p) ? RateMode::kMaximumRateFile : RateMode::kFixedQuantiser;
}

bool allocatePictures(VideoEncoder& e) {
    struct Entry {
        YuvFrame* frame;
        const char* what;
    };
    const Entry entries[] = {{&e.newref, "new ref"},
                             {&e.oldref, "old ref"},
                             {&e.aux, "aux"},
                             {&e.sourceStore[0], "new org"},
                             {&e.sourceStore[1], "old org"},
                             {&e.sourceStore[2], "aux org"},
                             {&e.pred, "pred"}};
    for (const Entry& entry : entries) {
        if (!allocateFrame(*entry.frame, e)) {
            postMessage("Cannot allocate memory for %s frame.", entry.what);
            return false;
        }
        // Uncoded padding must not hold stale memory.
        std::memset(entry.frame->plane[0], 0, lumaBytes(e) + 2 * chromaBytes(e));
    }
    // These copy the plane pointers, not the pixels. sourceStore remains the owner, so the three
    // can be exchanged without upsetting the release.
    e.neworg = e.sourceStore[0];
    e.oldorg = e.sourceStore[1];
    e.auxorg = e.sourceStore[2];
    if (e.rateMode == RateMode::kGopCorrection) {
        // Only GOP correction needs the undo storage: kUndoPictures whole pictures in one block.
        const size_t one = static_cast<size_t>(lumaBytes(e) + 2 * chromaBytes(e));
        e.undoPlanes = static_cast<uint8_t*>(std::malloc(kUndoPictures * one));
        if (!e.undoPlanes) {
            postMessage("Cannot allocate memory for new ref frame.");
            return false;
        }
    }
    return true;
}

bool allocateMacroblockData(VideoEncoder& e) {
    const size_t count = static_cast<size_t>(e.mb_width) * e.mb_height2;
    e.mbinfo = static_cast<MacroblockInfo*>(std::calloc(count, sizeof(MacroblockInfo)));
    if (!e.mbinfo) {
        postMessage("Cannot allocate memory for mb info.");
        return false;
    }
    const size_t blockBytes = (count * e.block_count * 64 * sizeof(int16_t) + 31) & ~size_t{31};
    e.blocks = static_cast<int16_t*>(std::aligned_alloc(32, blockBytes));
    if (!e.blocks) {
        postMessage("Cannot allocate memory for blocks.");
        return false;
    }
    std::memset(e.blocks, 0, blockBytes);
    // Each macroblock gets its own slice of the one array. At 4:2:0 a slice is 6 * 64 = 384
    // coefficients, so macroblock 1 starts at element 384.
    for (size_t k = 0; k < count; ++k) e.mbinfo[k].quantBlocks = e.blocks + k * e.block_count * 64;
    if (e.rateMode == RateMode::kGopCorrection) {
        e.undoWriter.bytes.resize(kBitstreamBufferBytes);
    }
    return true;
}

}  // namespace

VideoEncoder& videoEncoder() {
    static VideoEncoder encoder;
    return encoder;
}

// Reads 64 whole numbers in the order they are stored; anything after them is ignored. Zero is
// refused because loadMatrices divides by the weights, and values above 255 would not fit a byte.
// On failure the entries read so far have already replaced those in matrix.
bool readMatrixFile(const char* path, uint8_t matrix[64], bool intra) {
    const char* kind = intra ? "intra" : "non-intra";
    FILE* f = std::fopen(path, "r");
    if (!f) {
        postMessage("Could not open %s quant matrix file %s.", kind, path);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < 64 && ok; ++i) {
        int value = 0;
        const int got = std::fscanf(f, "%d", &value);
        if (got != 1) {
            // A short file would leave entries undefined: refuse it.
            postMessage("Too few values in %s quant matrix file %s (64 needed, %d found).", kind,
                        path, i);
            ok = false;
        } else if (value < 1 || value > 255) {
            postMessage("Invalid value in %s quant matrix file %s.", kind, path);
            ok = false;
        } else {
            matrix[i] = static_cast<uint8_t>(value);
        }
    }
    std::fclose(f);
    return ok;
}

bool loadMatrices() {
    VideoEncoder& e = videoEncoder();
    const SettingsRecord& p = encodingRun().params;
    if (p.intraMatrixFile[0] == 0) {
        std::memcpy(e.intra_q, kDefaultIntraMatrix, 64);
        // The decoder already knows the default matrix, so it need not be sent.
        e.load_iquant = 0;
    } else {
        e.load_iquant = 1;
        if (!readMatrixFile(p.intraMatrixFile, e.intra_q, true)) return false;
    }
    if (p.nonIntraMatrixFile[0] == 0) {
        std::memcpy(e.inter_q, kBuiltInNonIntraMatrix, 64);
        // This matrix differs from the flat MPEG default, so the stream has to carry it.
        e.load_niquant = 1;
    } else if (std::strcmp(p.nonIntraMatrixFile, "mpeg default") == 0) {
        std::memset(e.inter_q, 16, 64);
        e.load_niquant = 0;
    } else {
        e.load_niquant = 1;
        if (!readMatrixFile(p.nonIntraMatrixFile, e.inter_q, false)) return false;
    }
    for (int i = 0; i < 64; ++i) {
        e.inter_q16[i] = e.inter_q[i];
        // A weight of 16 gives 4096. A weight of 1 gives 65536, which wraps to 0 in 16 bits, and
        // quantiseNonIntraFastSse2 takes 0 as the sign to use the plain form.
        e.inter_q_reciprocal[i] = static_cast<uint16_t>(65536 / e.inter_q[i]);
        e.intra_q_magic[i] = divisionMagic(e.intra_q[i]);
    }
    return true;
}

bool setupEncoder() {
    VideoEncoder& e = videoEncoder();
    // Overwrites the pointers without freeing them, so an earlier setup must have been released
    // first.
    e = VideoEncoder{};
    const SettingsRecord& p = encodingRun().params;
    e.mpeg1 = !isMpeg2(p);
    // Set before the temporary file and the allocations, which depend on it.
    e.rateMode = chooseRateMode(p);

    if (p.fieldPictures) {
        // Every picture is coded as a frame picture; field pictures are not built.
        postMessage("Field pictures are not supported.");
        return false;
    }
    if (!bitstreamOpen(e.writer, encodingRun().videoStreamFileName)) return false;
    if (!loadMatrices()) return false;
    if (e.rateMode == RateMode::kMaximumRateFile && !openMaxRateFile(e)) {
        postMessage("Could not create temporary max bitrate output file.");
        return false;
    }
    initForwardDct();
    initInverseDct();
    // Has to come before the allocations, whose sizes follow from these dimensions.
    deriveGeometry(e, p);

    for (int i = 0; i < 1024; ++i)
        e.clipStorage[i] = static_cast<uint8_t>(std::clamp(i - 384, 0, 255));
    // Lets clp be indexed from -384 to 639 without a test: clp[-5] is 0 and clp[300] is 255.
    e.clp = e.clipStorage + 384;

    if (!allocatePictures(e) || !allocateMacroblockData(e)) return false;
    if (!allocateFrameInput()) return false;
    if (p.autoSearchRange > 7 && !allocateMotionData()) return false;
    return true;
}

// Can follow a failed setup or an earlier release, as pointers are cleared once freed. The result
// tells only whether the stream closed properly; the rest is released either way.
bool releaseEncoder() {
    VideoEncoder& e = videoEncoder();
    const bool written = e.writer.file < 0 || bitstreamClose(e.writer);
    if (e.maxRateFile) std::fclose(e.maxRateFile);
    e.maxRateFile = nullptr;
    if (e.maxRateFileName[0]) ::unlink(e.maxRateFileName);
    e.maxRateFileName[0] = 0;
    for (YuvFrame* f : {&e.newref, &e.oldref, &e.aux, &e.pred, &e.sourceStore[0], &e.sourceStore[1],
                        &e.sourceStore[2]}) {
        freeFrame(*f);
    }
    // Aliases of the sourceStore planes freed above, so they are cleared and not freed again.
    e.neworg = e.oldorg = e.auxorg = YuvFrame{};
    std::free(e.undoPlanes);
    e.undoPlanes = nullptr;
    std::free(e.mbinfo);
    e.mbinfo = nullptr;
    std::free(e.blocks);
    e.blocks = nullptr;
    e.undoWriter.bytes = {};
    releaseFrameInput();
    releaseMotionData();
    return written;
}

// Each code doubles the reach of the one before: lengths below 8 give 1, 8 to 15 give 2, 20 gives
// 3, and 1024 to 2047 give 9.
int32_t fCodeForVector(int32_t m) {
    int32_t f = 1;
    for (int32_t limit = 8; limit <= 1024 && m >= limit; limit <<= 1) ++f;
    return m >= 2048 ? 1 : f;
}

// Call after the motion search of the picture, whose maxima it reads. A vector beyond the limit
// brings a warning but is not shortened.
void updateFCodes() {
    VideoEncoder& e = videoEncoder();
    const SettingsRecord& p = encodingRun().params;
    PictureState& pic = e.picture;
    const MotionMaxima& m = motionMaxima();
    const int32_t limit = p.autoSearchRange + 5;
    auto warn = [limit](int32_t v, const char* which) {
        if (v > limit) {
            postMessage("Warning, %s motion vector larger than max, vector = %d, max = %d.", which,
                        v, limit);
        }
    };
    warn(m.forwardX, "horz forward");
    warn(m.forwardY, "vert forward");
    pic.forw_hor_f_code = fCodeForVector(m.forwardX);
    pic.forw_vert_f_code = fCodeForVector(m.forwardY);
    // MPEG-1 has one code for both directions, so the larger must serve.
    if (e.mpeg1)
        pic.forw_hor_f_code = pic.forw_vert_f_code =
            std::max(pic.forw_hor_f_code, pic.forw_vert_f_code);
    // Only B pictures have backward vectors; for others the backward codes keep their values.
    if (pic.pict_type != 3) return;
    warn(m.backwardX, "horz backward");
    warn(m.backwardY, "vert backward");
    pic.back_hor_f_code = fCodeForVector(m.backwardX);
    pic.back_vert_f_code = fCodeForVector(m.backwardY);
    if (e.mpeg1)
        pic.back_hor_f_code = pic.back_vert_f_code =
            std::max(pic.back_hor_f_code, pic.back_vert_f_code);
}

}  // namespace morvane
