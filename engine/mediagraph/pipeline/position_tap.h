// How far a stream's data has come: a pad probe that follows the segment of
// the data passing a pad, and the rule that tells a cut-off source by it.
#pragma once
#include <cstdint>
#include <functional>

typedef struct _GstPad GstPad;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstSegment GstSegment;

namespace kavelo::pipeline {

// Shows each buffer that passes pad to onBuffer, on the pad's streaming
// thread, with the segment it belongs to (from the pad's last SEGMENT event;
// of undefined format before the first).
using BufferInSegment = std::function<void(const GstSegment& segment, GstBuffer* buffer)>;
void tapPosition(GstPad* pad, BufferInSegment onBuffer);

// The stream time of the buffer's start (or its end, when its duration is
// known), in nanoseconds; -1 when it has no time in a time segment.
int64_t bufferStreamTime(const GstSegment& segment, GstBuffer* buffer, bool end);

// Demuxers end a truncated file quietly: its data stops short of the duration
// the file states (by more than 2 %, at least half a second).
bool endedEarly(int64_t reachedNs, int64_t durationNs);

}  // namespace kavelo::pipeline
