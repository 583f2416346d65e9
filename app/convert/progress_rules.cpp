/*
 * Turns the back ends' raw numbers into events for the dialog and moves the shared state to Idle
 * when a conversion ends. The engine is answered with go on or cancel; the MOV converter's notices
 * yield progress or an outcome.
 */
#include "progress_rules.h"

namespace kavelo::convert {
namespace {

MovOutcome outcomeOf(int32_t value) {
    switch (value) {
        case 0:
            return MovOutcome::Completed;
        case 1:
            return MovOutcome::NeedQuickTime;
        case 3:
            return MovOutcome::ConvertError;
        case 4:
        case 5:
            return MovOutcome::OpenFailed;
        case 6:
            return MovOutcome::InitError;
        case 2:
            return MovOutcome::Stopped;
        default:
            return MovOutcome::Silent;  // 100 and the rest
    }
}

}  // namespace

const char* unfinishedWord(MovOutcome outcome) {
    switch (outcome) {
        case MovOutcome::Stopped:
            return kStoppedLabel;
        case MovOutcome::NeedQuickTime:
        case MovOutcome::ConvertError:
        case MovOutcome::OpenFailed:
        case MovOutcome::InitError:
            return kFailedLabel;
        case MovOutcome::Completed:
        case MovOutcome::Silent:
            break;
    }
    return nullptr;
}

EngineAnswer answerEngineProgress(int32_t percent, SharedState& state) {
    if (percent == -1) {
        state.store(ConvertState::Idle);
        return {false, EngineEvent::Failed};
    }
    ConvertState stopping = ConvertState::Stopping;
    // The exchange tests and resets the state in one atomic step. It comes before the test for
    // 100, so a stop request wins even when the last call reports completion.
    if (state.compare_exchange_strong(stopping, ConvertState::Idle)) {
        return {false, EngineEvent::Stopped};
    }
    if (percent == 100) {
        state.store(ConvertState::Idle);
        return {true, EngineEvent::Finished};
    }
    return {true, EngineEvent::Progress};
}

MovEvent answerMovNotice(const MovNoticeRecord& notice, SharedState& state) {
    if (notice.code == 1) {
        // The value is read as unsigned and the division drops the fraction: 1234 gives 12
        // percent.
        return {false, static_cast<int>(static_cast<uint32_t>(notice.value) / 100),
                MovOutcome::Silent};
    }
    state.store(ConvertState::Idle);
    return {true, 0, outcomeOf(notice.value)};
}

}  // namespace kavelo::convert
