// How the conversion dialog answers its back ends. These run on the back
// end's own thread: they read and change only the atomic state and return
// at once; what the user sees is carried out later on the GUI thread.
#pragma once
#include <atomic>
#include <cstdint>

namespace kavelo::convert {

enum class ConvertState : int { Idle = 0, Converting = 1, Stopping = 2 };
using SharedState = std::atomic<ConvertState>;

// What the GUI thread shows after an engine progress call.
enum class EngineEvent { Failed, Stopped, Finished, Progress };

struct EngineAnswer {
    bool proceed;  // the answer to the engine: false cancels
    EngineEvent event;
};

// -1 failed, Stopping requested, 100 finished, otherwise progress (in that order).
EngineAnswer answerEngineProgress(int32_t percent, SharedState& state);

// Tessaly's notice: code 1 progress in hundredths of a percent, any other
// code the end of the conversion with the outcome in value.
struct MovNoticeRecord {
    int32_t code;
    int32_t value;
};

enum class MovOutcome {
    Completed,
    NeedQuickTime,
    ConvertError,
    OpenFailed,
    InitError,
    Stopped,
    Silent
};

struct MovEvent {
    bool finished;
    int percent;         // progress: the value in whole percent
    MovOutcome outcome;  // finished: what to tell the user
};

// What the percentage label says after a conversion that did not complete.
inline constexpr char kStoppedLabel[] = "Stopped";
inline constexpr char kFailedLabel[] = "Failed";

// The label's word after a MOV conversion that did not complete; null after a
// success or an end that says nothing.
const char* unfinishedWord(MovOutcome outcome);

// An end notice sets Idle; progress leaves the state alone.
MovEvent answerMovNotice(const MovNoticeRecord& notice, SharedState& state);

}  // namespace kavelo::convert
