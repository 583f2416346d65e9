// Fuzz target: the information report of arbitrary bytes opened as an AVI file
// (the engine's AVI reader, the stream name look-up, the first frame's decode
// for the colour depth, the bounded report text).
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "play/avi_info_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavelo::fuzz::MemoryFile file(data, size);
    if (!file.ok()) return 0;
    morvane::AviInfoReader reader;
    if (!reader.open(file.path().c_str())) return 0;
    if (strnlen(reader.text(), morvane::InfoText::kSize) >= morvane::InfoText::kSize)
        __builtin_trap();  // the report must end inside its buffer
    if (reader.frameCount() < 0 || reader.frameWidth() < 0 || reader.totalSeconds() < 0)
        __builtin_trap();
    reader.showFrame(reader.frameCount() / 2);  // no frame window: nothing is drawn
    reader.close();
    return 0;
}
