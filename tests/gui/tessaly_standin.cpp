// A stand-in for libtessaly.so in the GUI tests, until the real library sits
// in the program folder: it exports NEW_TESSALY and answers the operations
// the GUI uses, converting nothing.
#include "tessaly_api.h"

namespace {

class StandInTessaly : public Tessaly {
public:
    void Release() override { delete this; }
    bool Initialize() override { return true; }
    bool SelfTest() override { return true; }
    void SetFiles(const char*, const char*) override {}
    void SetNotify(unsigned long, MovNotify notify) override { notify_ = notify; }
    void StartConvert() override {
        const MovNotice end{2, 0};
        if (notify_) notify_(0, &end);
    }
    void StopConvert() override {}
    bool CheckFile(const char*) override { return false; }

private:
    MovNotify notify_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Tessaly* NEW_TESSALY() {
    return new StandInTessaly;
}
