// Recording stand-ins for the source and the three stages of the encoding run.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "job/stages.h"

namespace kavelo::test {

struct FakeStages {
    std::function<bool()> video = [] { return true; };
    std::function<bool()> audio = [] { return true; };
    std::function<bool(int, int)> multiplex = [](int, int) { return true; };
    bool sourceOpens = true;
    std::vector<std::string> calls;  // "video", "audio", "multiplex V A"
    std::atomic<int> closes{0};
};

// Installs the fakes for the lifetime of the guard; the real stages return after.
class FakeStagesGuard {
public:
    explicit FakeStagesGuard(FakeStages& fakes);
    ~FakeStagesGuard();

private:
    morvane::StageSet saved_;
};

}  // namespace kavelo::test
