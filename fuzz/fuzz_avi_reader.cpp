// Fuzz target: AVIReadHandler on arbitrary bytes, then every read path of its
// streams (video chunks, DIB conversion, audio by samples and by pieces).
#include <cstdint>
#include <vector>

#include "AVILib/AVIAudioSource.h"
#include "AVILib/AVIReadHandler.h"
#include "AVILib/MyError.h"
#include "AVILib/dib_convert.h"
#include "AVILib/frame_getter.h"
#include "fuzz_support.h"

using namespace morvane;

namespace {

// Caps the frames taken from a video stream and the rounds of audio reads, so a file that claims a
// huge length still ends quickly.
constexpr int64_t kMaxReads = 64;

void readVideo(const AVIReadStream& stream) {
    auto getter = openDibFrameGetter(stream);
    int32_t width = 0, height = 0;
    if (!getter || !streamPictureSize(stream, &width, &height)) return;
    // Four bytes per pixel; both factors are widened before the product, which therefore isn't
    // formed in 32 bits.
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    for (int64_t i = 0; i < std::min<int64_t>(stream.length(), kMaxReads); ++i) {
        if (const PackedBitmap* b = getter->getFrame(i))
            convertDibToFrame(*b, frame.data(), width, height);
    }
}

void readAudio(const AVIReadHandler& handler) {
    AVIAudioSource source(handler);
    if (!source.init()) return;
    std::vector<uint8_t> buffer(4096);
    int64_t position = source.firstSample();
    for (int i = 0; i < kMaxReads; ++i) {
        int64_t bytes = 0, samples = 0;
        // Its counts are overwritten by readPiece below, which alone decides the end and the next
        // position; both calls start from the same sample.
        source.read(position, 333, buffer.data(), int64_t(buffer.size()), &bytes, &samples);
        bytes = source.readPiece(position, buffer.data(), int64_t(buffer.size()), &samples);
        if (bytes <= 0) break;
        position += samples;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavelo::fuzz::MemoryFile file(data, size);
    if (!file.ok()) return 0;
    // MyError is an accepted outcome for malformed bytes and skips the remaining reads; an
    // exception of another type leaves the target and shows up as a finding.
    try {
        auto handler = AVIReadHandler::create(file.path().c_str());
        for (int i = 0; i < handler->streamCount(); ++i) {
            if (const AVIReadStream* v = handler->getStream(makeFourcc("vids"), i)) readVideo(*v);
        }
        readAudio(*handler);
    } catch (const MyError&) {
    }
    return 0;
}
