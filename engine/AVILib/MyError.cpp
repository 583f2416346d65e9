#include "AVILib/MyError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace morvane {
namespace {

std::string formatList(size_t capacity, const char* format, va_list args) {
    std::string text(capacity, '\0');
    int n = std::vsnprintf(text.data(), capacity, format, args);
    text.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), capacity - 1));
    return text;
}

// The system's text for an error code, at most 128 characters, without a
// trailing line break.
std::string systemText(int errorCode) {
    char buffer[128];
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    std::string result(text);
    if (result.size() > 127) result.resize(127);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
}

}  // namespace

MyError::MyError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    message_ = formatList(n < 0 ? 1 : static_cast<size_t>(n) + 1, format, args);
    va_end(args);
}

MyMemoryError::MyMemoryError() { setMessage("Out of memory"); }

MyInternalError::MyInternalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string detail = formatList(1024, format, args);
    va_end(args);
    setMessage("Internal error: " + detail);
}

MyWin32Error::MyWin32Error(const char* format, int errorCode, ...) {
    // "%%s" marks where the system text goes. It is swapped for a marker before
    // the first pass so that a '%' inside a formatted file name stays plain text.
    std::string pattern(format);
    size_t slot = pattern.find("%%s");
    if (slot != std::string::npos) pattern.replace(slot, 3, "\x01");
    va_list args;
    va_start(args, errorCode);
    std::string text = formatList(256, pattern.c_str(), args);
    va_end(args);
    size_t at = text.find('\x01');
    if (at != std::string::npos) text.replace(at, 1, systemText(errorCode));
    setMessage(text);
}

}  // namespace morvane
