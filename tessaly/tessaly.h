// Public interface of libtessaly.so, the MOV/MP4 to AVI converter: a host
// needs only dlopen, dlsym("NEW_TESSALY") and this header. The operation
// table is declared in slot order, destructor first; only plain C types cross.
#pragma once
#include <cstdint>

// What the library passes with each notification.
struct MovNotice {
    int32_t code;   // MOV_NOTICE_PROGRESS, or MOV_NOTICE_END
    int32_t value;  // progress in hundredths of a percent (0-10000), or the outcome
};

enum : int32_t {
    MOV_NOTICE_PROGRESS = 1,  // at most about twice a second, never decreasing
    MOV_NOTICE_END = 2,       // exactly one per StartConvert
};

// Outcomes of MOV_NOTICE_END.
enum : int32_t {
    MOV_END_SUCCESS = 0,
    MOV_END_STOPPED = 2,      // StopConvert (or Release) ended the conversion
    MOV_END_FAILED = 3,       // a conversion error (a cut-off file, an unwritable output)
    MOV_END_OPEN_FAILED = 4,  // the input is missing, not QuickTime, or has no video
    MOV_END_INIT_FAILED = 6,  // a GStreamer plugin the library needs is not installed
};

// Called on the library's own thread; the first argument is always 0.
typedef void (*MovNotify)(uint32_t ignored, const MovNotice* notice);

// SetNotify's window is the X11 window the video is drawn into while
// converting (0: none).
class Tessaly {
public:
    virtual ~Tessaly() = default;                                        // slot 0
    virtual void Release() = 0;                                          // 1: stops, destroys
    virtual bool Initialize() = 0;                                       // 2: true when usable
    virtual bool SelfTest() = 0;                                         // 3: the same check
    virtual void SetFiles(const char* input, const char* output) = 0;    // 4
    virtual void SetNotify(unsigned long window, MovNotify notify) = 0;  // 5
    virtual void StartConvert() = 0;                                     // 6
    virtual void StopConvert() = 0;                                      // 7
    virtual bool CheckFile(const char* input) = 0;                       // 8
};

extern "C" __attribute__((visibility("default"))) Tessaly* NEW_TESSALY();
