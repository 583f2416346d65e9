#include "scripted_engine.h"

#include <unistd.h>

#include <chrono>

namespace kavelo::test {

ScriptedEngine::~ScriptedEngine() {
    if (worker_.joinable()) worker_.join();
}

bool ScriptedEngine::OpenInfo(const char* path) { return ::access(path, R_OK) == 0; }

bool ScriptedEngine::start(const std::string& what, const char* in, const char* out,
                           unsigned long window, MorvaneProgressCallback callback, int32_t user) {
    calls_ = {what, in, out, window};
    if (!starts_) return false;
    if (worker_.joinable()) worker_.join();
    // 0, then 42 until the dialog answers false (a stop; nothing after it) or,
    // with an end, until that end after a few calls.
    worker_ = std::thread([callback, user, end = end_] {
        if (!callback(0, user)) return;
        for (int calls = 1; callback(42, user); ++calls) {
            if (end != 0 && calls == 5) {
                callback(end, user);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    return true;
}

}  // namespace kavelo::test
