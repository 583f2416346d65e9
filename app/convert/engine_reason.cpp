#include "engine_reason.h"

#include <mutex>
#include <string>

namespace kavelo::convert {
namespace {

struct EngineMessages {
    std::mutex lock;
    std::string last;
};

EngineMessages& messages() {
    // Never destroyed: a worker thread may still report while the program ends.
    static auto* kept = new EngineMessages;
    return *kept;
}

}  // namespace

void keepEngineMessage(const char* text) {
    if (!text || !*text) return;
    std::lock_guard hold(messages().lock);
    messages().last = text;
}

void forgetEngineMessages() {
    std::lock_guard hold(messages().lock);
    messages().last.clear();
}

QString lastEngineMessage() {
    std::lock_guard hold(messages().lock);
    return QString::fromStdString(messages().last).trimmed();
}

}  // namespace kavelo::convert
