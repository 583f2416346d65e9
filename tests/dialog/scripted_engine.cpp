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
    // 0, then 42 until the dialog answers false (a stop); nothing after it.
    worker_ = std::thread([callback, user] {
        if (!callback(0, user)) return;
        while (callback(42, user)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    return true;
}

}  // namespace kavelo::test
