#include "video/motion_estimation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "base/run_context.h"
#include "video/encoder_state.h"
#include "video/motion_decision.h"
#include "video/motion_kernels.h"
#include "video/motion_search.h"
#include "video/motion_workers.h"

namespace morvane {
namespace {

// Data of the automatic search range, allocated at set-up.
struct MotionData {
    int32_t w4 = 0, h4 = 0, mbWidth = 0, mbHeight = 0;
    int32_t* startX[2] = {nullptr, nullptr};  // forward, backward; full pels
    int32_t* startY[2] = {nullptr, nullptr};
    uint8_t* subsampled[3] = {nullptr, nullptr, nullptr};
    uint8_t* spare = nullptr;                  // the current picture of the next subsampling
    uint8_t* newer = nullptr;                  // newest anchor
    uint8_t* older = nullptr;                  // older anchor
    uint8_t* keptAnchors = nullptr;            // newer then older at the accepted GOP start
    uint16_t* sadMap[2] = {nullptr, nullptr};  // pre-search scratch of each search thread
    int32_t mapRadius = 0;                     // largest pre-search radius the scratch maps hold
    int32_t activity = 1;
    int64_t activityThreshold = 0;
};

// GOP correction codes a GOP again from the same source pictures. The
// searches on the source (pre-search starts, full-pel matches) of each of its
// pictures, and its subsampled picture with its activity, are kept from the
// first coding and replayed.
struct SearchMemo {
    int32_t positions = 0;              // pictures of a GOP it holds
    int32_t* starts = nullptr;          // per position: x then y of each direction, per macroblock
    FullPelPoint* points = nullptr;     // per position: kSearchSlots per macroblock
    uint8_t* subsampled = nullptr;      // per position: w4 x h4 bytes
    int32_t* activity = nullptr;        // per position
    int32_t position = -1;              // of the picture being coded; -1: not used
    bool replay = false;
};

struct MotionState {
    MotionData data;
    SearchMemo memo;
    MotionMaxima maxima = {0, 0, 0, 0};
    int threads = 0;  // 0: not set, use the default
    bool memoEnabled = true;
    MotionWorkers workers;
};

MotionState& motionState() {
    static MotionState state;
    return state;
}

int defaultThreads() {
    const char* env = std::getenv("MORVANE_THREADS");
    return env && std::atoi(env) == 1 ? 1 : 2;
}

// One picture's work: pre-search and decisions of a macroblock row.
struct PictureJob : MotionWorkers::Job {
    PictureSearch search = {};
    const uint8_t* currentSub = nullptr;
    const uint8_t* anchor[2] = {nullptr, nullptr};  // forward, backward pre-search anchors
    int32_t radius[2] = {0, 0};
    MacroblockInfo* macroblocks = nullptr;
    const PictureRows* afterEachRow = nullptr;
    int32_t* startX[2] = {nullptr, nullptr};  // where the pre-search puts its starts
    int32_t* startY[2] = {nullptr, nullptr};

    bool runRow(int32_t row, MotionMaxima& maxima, int worker) const override {
        MotionData& d = motionState().data;
        for (int s = 0; s < 2 && !search.replayMemo; ++s) {
            if (!anchor[s]) continue;
            for (int32_t col = 0; col < d.mbWidth; ++col) {
                const SubsampledPoint at =
                    preSearch(currentSub, anchor[s], d.w4, d.h4, 4 * col, 4 * row, radius[s],
                              d.activity, d.sadMap[worker]);
                startX[s][row * d.mbWidth + col] = 4 * at.x;
                startY[s][row * d.mbWidth + col] = 4 * at.y;
            }
        }
        for (int32_t col = 0; col < search.mbWidth; ++col) {
            decideMacroblock(search, col, row, macroblocks[row * search.mbWidth + col], maxima);
            if (cancelRequested()) return false;
        }
        if (afterEachRow) afterEachRow->runRow(row);
        return true;
    }
};

// Generic row work on the search threads; it finds no vectors.
struct RowsJob : MotionWorkers::Job {
    const PictureRows* work = nullptr;

    bool runRow(int32_t row, MotionMaxima&, int) const override {
        work->runRow(row);
        return true;
    }
};

int searchThreads(const MotionState& state) {
    return state.threads ? state.threads : defaultThreads();
}

// Subsamples the current picture into the spare buffer; a picture coded
// again takes the memo's copy of its first coding instead.
void subsampleCurrent(MotionData& d, const SearchMemo& memo, const uint8_t* luma) {
    const VideoEncoder& v = videoEncoder();
    if (memo.position < 0) {
        d.activity = subsamplePicture(luma, v.width, v.height, d.spare, d.activityThreshold);
        return;
    }
    const size_t bytes = size_t(d.w4) * d.h4;
    uint8_t* kept = memo.subsampled + size_t(memo.position) * bytes;
    if (memo.replay) {
        std::memcpy(d.spare, kept, bytes);
        d.activity = memo.activity[memo.position];
        return;
    }
    d.activity = subsamplePicture(luma, v.width, v.height, d.spare, d.activityThreshold);
    std::memcpy(kept, d.spare, bytes);
    memo.activity[memo.position] = d.activity;
}

// Subsamples the current picture and, for I and P pictures, makes it the
// newest anchor. Returns the current subsampled picture.
const uint8_t* prepareSubsampled(MotionData& d, const SearchMemo& memo, const uint8_t* luma,
                                 int32_t pictureType) {
    subsampleCurrent(d, memo, luma);
    if (pictureType == 3) return d.spare;
    std::swap(d.older, d.spare);  // the old older anchor becomes the spare buffer
    std::swap(d.older, d.newer);
    return d.newer;
}

// The data allocated at set-up fits the picture and the search range.
bool automaticReady(const MotionData& d, int32_t autoSearchRange) {
    const VideoEncoder& v = videoEncoder();
    return d.spare && d.mbWidth == v.mb_width && d.mbHeight == v.mb_height2 &&
           d.w4 == v.width / 4 && d.h4 == v.height / 4 && (autoSearchRange >> 2) <= d.mapRadius;
}

// What every macroblock of the picture shares, without the pre-search starts.
PictureSearch describePicture(const YuvFrame& oldSource, const YuvFrame& newSource,
                              const YuvFrame& oldReference, const YuvFrame& newReference,
                              const YuvFrame& current, int32_t type) {
    const SettingsRecord& params = encodingRun().params;
    const VideoEncoder& v = videoEncoder();
    PictureSearch s = {};
    s.current = current.plane[0];
    s.source[0] = oldSource.plane[0];
    s.source[1] = newSource.plane[0];
    s.reconstruction[0] = oldReference.plane[0];
    s.reconstruction[1] = newReference.plane[0];
    s.width = v.width;
    s.height = v.height;
    s.mbWidth = v.mb_width;
    s.pictureType = type;
    // Field motion needs MPEG-2 syntax and an interlaced sequence.
    s.frameOnly = !isMpeg2(params) || params.framePredFrameDct[type - 1] != 0 ||
                  params.progressiveSequence != 0;
    s.dualPrime = params.M == 1 && !s.frameOnly && type == 2;
    s.topFieldFirst = params.topFieldFirst != 0;
    s.autoRange = params.autoSearchRange + 4;
    return s;
}

// Automatic mode: the subsampled pictures, their anchors and the start tables
// (the memo's when it is in use).
void prepareAutomatic(MotionData& d, const SearchMemo& memo, PictureJob& job,
                      int32_t autoSearchRange) {
    PictureSearch& s = job.search;
    s.automatic = true;
    job.currentSub = prepareSubsampled(d, memo, s.current, s.pictureType);
    const int32_t radius = autoSearchRange >> 2;
    if (s.pictureType >= 2) job.anchor[0] = d.older;
    if (s.pictureType == 3) job.anchor[1] = d.newer;
    job.radius[0] = radius;
    job.radius[1] = (radius * 3) >> 2;
    const size_t mbs = size_t(d.mbWidth) * d.mbHeight;
    for (int k = 0; k < 2; ++k) {
        job.startX[k] = d.startX[k];
        job.startY[k] = d.startY[k];
        if (memo.position >= 0) {
            int32_t* kept = memo.starts + (size_t(memo.position) * 4 + 2 * k) * mbs;
            job.startX[k] = kept;
            job.startY[k] = kept + mbs;
        }
        s.startX[k] = job.startX[k];
        s.startY[k] = job.startY[k];
    }
}

// The memo's full-pel matches of the picture being coded, or none.
void attachMemo(const SearchMemo& memo, PictureSearch& s) {
    if (memo.position < 0) return;
    const VideoEncoder& v = videoEncoder();
    s.memo = memo.points + size_t(memo.position) * v.mb_width * v.mb_height2 * kSearchSlots;
    s.replayMemo = memo.replay;
}

void releaseSearchMemo(SearchMemo& memo) {
    std::free(memo.starts);
    std::free(memo.points);
    std::free(memo.subsampled);
    std::free(memo.activity);
    memo = SearchMemo{};
}

// Room for one GOP; without it every GOP is searched in full each time.
bool allocateSearchMemo(SearchMemo& memo, const MotionData& d, int32_t gopPictures) {
    const size_t mbs = size_t(d.mbWidth) * d.mbHeight, positions = size_t(gopPictures);
    memo.starts = static_cast<int32_t*>(std::malloc(positions * 4 * mbs * sizeof(int32_t)));
    memo.points = static_cast<FullPelPoint*>(
        std::malloc(positions * kSearchSlots * mbs * sizeof(FullPelPoint)));
    memo.subsampled = static_cast<uint8_t*>(std::malloc(positions * size_t(d.w4) * d.h4));
    memo.activity = static_cast<int32_t*>(std::malloc(positions * sizeof(int32_t)));
    if (!memo.starts || !memo.points || !memo.subsampled || !memo.activity) {
        releaseSearchMemo(memo);
        return false;
    }
    memo.positions = gopPictures;
    return true;
}

}  // namespace

MotionMaxima& motionMaxima() { return motionState().maxima; }

void setMotionThreads(int n) { motionState().threads = n == 1 ? 1 : 2; }

int motionThreads() { return searchThreads(motionState()); }

bool allocateMotionData() {
    releaseMotionData();
    MotionState& state = motionState();
    MotionData& d = state.data;
    const VideoEncoder& v = videoEncoder();
    d.mbWidth = v.mb_width;
    d.mbHeight = v.mb_height2;
    d.w4 = v.width / 4;
    d.h4 = v.height / 4;
    const size_t vectors = size_t(d.mbWidth) * d.mbHeight;
    for (int s = 0; s < 2; ++s) {
        d.startX[s] = static_cast<int32_t*>(std::calloc(vectors, sizeof(int32_t)));
        d.startY[s] = static_cast<int32_t*>(std::calloc(vectors, sizeof(int32_t)));
        if (!d.startX[s] || !d.startY[s]) {
            postMessage("Cannot allocate memory for motion vector tables.");
            releaseMotionData();
            return false;
        }
    }
    d.mapRadius = encodingRun().params.autoSearchRange >> 2;
    const size_t mapSize = preSearchMapSize(d.mapRadius);
    for (auto& map : d.sadMap) map = static_cast<uint16_t*>(std::calloc(mapSize, sizeof(uint16_t)));
    d.keptAnchors = static_cast<uint8_t*>(std::calloc(2 * size_t(d.w4) * d.h4, 1));
    for (auto& picture : d.subsampled) {
        picture = static_cast<uint8_t*>(std::calloc(size_t(d.w4) * d.h4 + kSubsampledOverread, 1));
        if (!picture || !d.sadMap[0] || !d.sadMap[1] || !d.keptAnchors) {
            postMessage("Cannot allocate memory for subsample images.");
            releaseMotionData();
            return false;
        }
    }
    d.spare = d.subsampled[0];
    d.newer = d.subsampled[1];
    d.older = d.subsampled[2];
    d.activityThreshold = int64_t{20} * v.width * v.height;
    state.maxima = {0, 0, 0, 0};
    if (v.rateMode == RateMode::kGopCorrection && state.memoEnabled &&
        !allocateSearchMemo(state.memo, d, encodingRun().params.N)) {
        postDiagnostic("A GOP coded again is searched again in full.");
    }
    if (searchThreads(state) > 1 && !state.workers.start()) {
        postDiagnostic("Motion estimation runs on one thread.");
    }
    return true;
}

void releaseMotionData() {
    MotionState& state = motionState();
    state.workers.stop();
    releaseSearchMemo(state.memo);
    MotionData& d = state.data;
    for (int s = 0; s < 2; ++s) {
        std::free(d.startX[s]);
        std::free(d.startY[s]);
    }
    for (auto& picture : d.subsampled) std::free(picture);
    std::free(d.keptAnchors);
    for (auto& map : d.sadMap) std::free(map);
    d = MotionData{};
}

void setSearchMemo(bool enabled) { motionState().memoEnabled = enabled; }

void keepSearchAnchors() {
    const MotionData& d = motionState().data;
    if (!d.keptAnchors) return;
    const size_t bytes = size_t(d.w4) * d.h4;
    std::memcpy(d.keptAnchors, d.newer, bytes);
    std::memcpy(d.keptAnchors + bytes, d.older, bytes);
}

void restoreSearchAnchors() {
    MotionData& d = motionState().data;
    if (!d.keptAnchors) return;
    const size_t bytes = size_t(d.w4) * d.h4;
    std::memcpy(d.newer, d.keptAnchors, bytes);
    std::memcpy(d.older, d.keptAnchors + bytes, bytes);
}

void selectSearchMemo(int32_t position, bool replay) {
    SearchMemo& memo = motionState().memo;
    const bool held = memo.points && position >= 0 && position < memo.positions;
    memo.position = held ? position : -1;
    memo.replay = held && replay;
}

void runPictureRows(const PictureRows& work, int32_t rows) {
    startPictureRows(work, rows);
    finishPictureRows();
}

void startPictureRows(const PictureRows& work, int32_t rows) {
    MotionState& state = motionState();
    static RowsJob job;  // lives until finishPictureRows()
    job.work = &work;
    state.workers.begin(job, rows, searchThreads(state));
}

void finishPictureRows() {
    MotionMaxima unused = {0, 0, 0, 0};
    motionState().workers.end(unused);
}

bool estimateMotion(const YuvFrame& oldSource, const YuvFrame& newSource,
                    const YuvFrame& oldReference, const YuvFrame& newReference,
                    const YuvFrame& current, const YuvFrame&, int32_t forwardRangeX,
                    int32_t forwardRangeY, int32_t backwardRangeX, int32_t backwardRangeY,
                    MacroblockInfo* macroblocks, int32_t pictureType, bool, bool,
                    const PictureRows* afterEachRow) {
    // Only frame pictures are coded, so the field-picture flags change nothing.
    MotionState& state = motionState();
    const int32_t autoSearchRange = encodingRun().params.autoSearchRange;
    PictureJob job;
    job.search = describePicture(oldSource, newSource, oldReference, newReference, current,
                                 std::clamp(pictureType, 1, 3));
    job.search.rangeX[0] = forwardRangeX;
    job.search.rangeY[0] = forwardRangeY;
    job.search.rangeX[1] = backwardRangeX;
    job.search.rangeY[1] = backwardRangeY;
    job.macroblocks = macroblocks;
    job.afterEachRow = afterEachRow;
    if (autoSearchRange > 7 && automaticReady(state.data, autoSearchRange)) {
        prepareAutomatic(state.data, state.memo, job, autoSearchRange);
        attachMemo(state.memo, job.search);
    }
    MotionMaxima found = {0, 0, 0, 0};
    if (!state.workers.run(job, videoEncoder().mb_height2, searchThreads(state), found)) {
        return false;
    }
    MotionMaxima& m = state.maxima;
    m = {std::max(m.forwardX, found.forwardX), std::max(m.forwardY, found.forwardY),
         std::max(m.backwardX, found.backwardX), std::max(m.backwardY, found.backwardY)};
    return true;
}

}  // namespace morvane
