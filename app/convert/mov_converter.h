// The operation table of libtessaly.so, the MOV/MP4 converter the dialog
// drives directly, as the library declares it (slot order, destructor first).
#pragma once
#include <cstdint>

namespace kavelo::convert {

struct MovNotice {
    int32_t code;   // 1: progress in hundredths of a percent; other: the end
    int32_t value;
};
using MovNotify = void (*)(uint32_t ignored, const MovNotice* notice);

class Tessaly {
public:
    virtual ~Tessaly() = default;                                    // slot 0
    virtual void Release() = 0;                                           // 1
    virtual bool Initialize() = 0;                                        // 2
    virtual bool SelfTest() = 0;                                          // 3
    virtual void SetFiles(const char* input, const char* output) = 0;     // 4
    virtual void SetNotify(unsigned long window, MovNotify notify) = 0;   // 5
    virtual void StartConvert() = 0;                                      // 6
    virtual void StopConvert() = 0;                                       // 7
    virtual bool CheckFile(const char* input) = 0;                        // 8
};

}  // namespace kavelo::convert
