/*
 * Forwards the engine object's calls to the free functions that work on the shared job, and ties
 * engine start and shutdown to the object's lifetime through JobStateMember.
 */
#include "job/avi_convert.h"

#include "job/conversion_job.h"

namespace morvane {

JobStateMember::JobStateMember() { engineInitialise(); }
JobStateMember::~JobStateMember() { engineShutdown(); }

bool AviConvertObject::SetInputFile(const char* path) { return setInputFile(path); }
void AviConvertObject::SetOutputFile(const char* path) { setOutputFile(path); }
void AviConvertObject::SelectPreset(int32_t type, int32_t tv) { selectPreset(type, tv); }

bool AviConvertObject::StartConversion(unsigned long previewWindow, MorvaneProgressCallback callback,
                                       int32_t userValue) {
    return startConversion(previewWindow, callback, userValue);
}

// Developer check: converts "selftest.avi" from the current folder to MPEG-1
// on a second, static instance.
bool AviConvertObject::SelfTest() {
    // Constructed on the first call only; that runs engineInitialise, which resets the shared
    // analysis, output name and settings unless a worker is alive.
    static AviConvertObject second;
    if (!second.SetInputFile("selftest.avi")) return false;
    second.SelectPreset(0, 1);
    second.SetReservedValue(0);
    return second.StartConversion(0, nullptr, 0);
}

}  // namespace morvane
