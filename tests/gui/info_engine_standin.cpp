// A stand-in engine for the GUI tests: every operation answers at once, and
// OpenInfo succeeds for readable files other than ".txt" with a fixed report.
#include <unistd.h>

#include <cstring>

#include "stub_engine.h"

namespace {

class InfoEngine : public kavelo::test::StubEngine {
public:
    InfoEngine() : StubEngine(true) {}
    bool OpenInfo(const char* path) override {
        return ::access(path, R_OK) == 0 && std::strstr(path, ".txt") == nullptr;
    }
    const char* GetInfoText() override {
        return "Container: AVI\r\nVideo: 64 x 48, 25.000 fps\r\nAudio: none\r\n";
    }
};

}  // namespace

MORVANE_EXPORT MorvaneEngine* NEW_MORVANE() { return new InfoEngine; }
MORVANE_EXPORT MorvaneEngine* NEW_00_MORVANE() { return new InfoEngine; }
