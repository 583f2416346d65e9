// Placeholder until the AVI reader lands: no input can be opened.
#include "AVILib/avi_source.h"

namespace morvane {

bool openStreams() { return false; }
void closeStreams() {}
int32_t mapOutputFrame(int32_t n) { return n; }
int32_t getVideoFrame(int32_t, int32_t, uint8_t**, int32_t*, VideoFrameStatus* status) {
    if (status) *status = {4, 0};
    return 4;
}
int32_t readAudio(int32_t, int32_t, int32_t*, int32_t*, const int16_t**) { return 4; }
int32_t alwaysZero() { return 0; }
void initMp3Decoder() {}
void releaseMp3Decoder() {}
void resetAudioReader() {}
void setPreviewWindow(unsigned long) {}
void releaseFrameBuffer() {}

}  // namespace morvane
