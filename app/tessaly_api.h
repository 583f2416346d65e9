// The operation table of libtessaly.so, the MOV/MP4 converter the GUI loads
// beside the engine, as the GUI binds it with dlopen alone.
#pragma once
#include <cstdint>

struct MovNotice {
    int32_t code;   // 1 progress (value in hundredths of a percent), else the end
    int32_t value;  // the outcome of an end notice
};
typedef void (*MovNotify)(uint32_t ignored, const MovNotice* notice);

class Tessaly {
public:
    virtual ~Tessaly() = default;
    virtual void Release() = 0;
    virtual bool Initialize() = 0;
    virtual bool SelfTest() = 0;
    virtual void SetFiles(const char* input, const char* output) = 0;
    virtual void SetNotify(unsigned long window, MovNotify notify) = 0;
    virtual void StartConvert() = 0;
    virtual void StopConvert() = 0;
    virtual bool CheckFile(const char* input) = 0;
};
