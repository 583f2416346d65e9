// Motion estimation: for every macroblock of a picture decides intra,
// forward, backward or interpolated prediction with frame, field or
// dual-prime motion, and finds the half-pel vectors.
#pragma once
#include <cstdint>

#include "video/macroblock_info.h"
#include "video/yuv_frame.h"

namespace morvane {

// Automatic search range: the subsampled pictures, the start-vector tables
// and the second search thread. Called at encoder set-up when autoSearchRange
// is above 7; failures go to the message hook.
bool allocateMotionData();
void releaseMotionData();

// Largest absolute vector components of the picture in full pels, for the f_code update.
struct MotionMaxima {
    int32_t forwardX, forwardY, backwardX, backwardY;
};
// Reset by the sequence loop before each picture (automatic mode).
MotionMaxima& motionMaxima();

// 1 or 2 search threads for the next allocateMotionData(); the default is 2,
// or MORVANE_THREADS when set. Results do not depend on it.
void setMotionThreads(int n);
// The threads the encoder may use: what was set, or the default.
int motionThreads();

// GOP correction. The pre-search anchors are kept at each accepted GOP start
// and restored when the GOP is coded again, so that it is searched as the
// first time. Before each picture of a GOP, its position in the GOP and
// whether the GOP is being coded again: the searches on the source are then
// replayed from its first coding instead of measured again.
void keepSearchAnchors();
void restoreSearchAnchors();
void selectSearchMemo(int32_t position, bool replay);
// Off: a GOP coded again is searched in full (the same choices, slower). On by default.
void setSearchMemo(bool enabled);

// Work of one picture split over macroblock rows whose results do not depend
// on each other or on the order in which rows are run.
struct PictureRows {
    virtual ~PictureRows() = default;
    virtual void runRow(int32_t row) const = 0;
};
// Rows 0..rows-1 shared between the calling thread and the second search
// thread, when it runs; otherwise all on the calling thread.
void runPictureRows(const PictureRows& work, int32_t rows);
// The same in two halves: the second thread starts on the rows while the
// caller does other work; finishPictureRows() joins in and returns when every
// row is done. work must live until then.
void startPictureRows(const PictureRows& work, int32_t rows);
void finishPictureRows();

// pictureType 1 I, 2 P, 3 B. Returns false only when the job was cancelled.
// afterEachRow, when given, runs on each macroblock row as soon as its
// decisions are made (on the same thread, while its pictures are in cache).
bool estimateMotion(const YuvFrame& oldSource, const YuvFrame& newSource,
                    const YuvFrame& oldReference, const YuvFrame& newReference,
                    const YuvFrame& current, const YuvFrame& currentReconstruction,
                    int32_t forwardRangeX, int32_t forwardRangeY, int32_t backwardRangeX,
                    int32_t backwardRangeY, MacroblockInfo* macroblocks, int32_t pictureType,
                    bool secondField, bool secondFieldOfI,
                    const PictureRows* afterEachRow = nullptr);

}  // namespace morvane
