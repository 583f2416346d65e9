// The information report: a 1024-byte zero-terminated text filled with bounded
// formatting. What does not fit is cut at the end of the buffer.
#pragma once
#include <cstddef>

namespace morvane {

// The sound's bit rate line of both reports, in whole kbit/s (from bit/s × 0.001).
inline constexpr char kBitRateLine[] = "\tBit Rate:%.0f kbit/s\r\n";

class InfoText {
public:
    static constexpr size_t kSize = 1024;

    void clear();
    void append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return text_; }
    size_t size() const { return used_; }

private:
    char text_[kSize] = {};
    size_t used_ = 0;
};

}  // namespace morvane
