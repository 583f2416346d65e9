/*
 * Puts a FakeStages object behind the engine's stage table. The table holds plain functions, so
 * they reach the object through one file-level pointer; the three stage functions log their call
 * before running the fake. The guard installs both and puts the old table back.
 */
#include "fake_stages.h"

#include <string>

namespace kavelo::test {
namespace {

// Null outside a guard's lifetime and dereferenced unchecked, so the functions below may run only
// while a guard exists.
FakeStages* active = nullptr;

bool openSource() { return active->sourceOpens; }
void closeSource() { ++active->closes; }
bool video() {
    active->calls.push_back("video");
    return active->video();
}
bool audio() {
    active->calls.push_back("audio");
    return active->audio();
}
bool multiplex(int32_t v, int32_t a) {
    active->calls.push_back("multiplex " + std::to_string(v) + " " + std::to_string(a));
    return active->multiplex(v, a);
}

}  // namespace

FakeStagesGuard::FakeStagesGuard(FakeStages& fakes) : saved_(morvane::stageSet()) {
    active = &fakes;
    morvane::stageSet() = morvane::StageSet{openSource, closeSource, video, audio, multiplex};
}

FakeStagesGuard::~FakeStagesGuard() {
    morvane::stageSet() = saved_;
    active = nullptr;
}

}  // namespace kavelo::test
