// Rate conversion of 16-bit interleaved PCM with libswresample (its soxr engine
// where the library has it), for sound that must reach a disc's own rate.
#pragma once
#include <cstdint>
#include <vector>

struct SwrContext;

namespace morvane {

class PcmResampler {
public:
    PcmResampler() = default;
    ~PcmResampler() { close(); }
    PcmResampler(const PcmResampler&) = delete;
    PcmResampler& operator=(const PcmResampler&) = delete;

    bool open(int32_t inputRate, int32_t outputRate, int32_t channels);
    void close();
    bool isOpen() const { return context_ != nullptr; }
    bool usesSoxr() const { return soxr_; }
    // Converts frames sample frames; the result stays valid until the next call.
    // With frames 0, returns what the filter still holds (the end of the sound).
    const int16_t* convert(const int16_t* input, int32_t frames, int32_t* outputFrames);

private:
    SwrContext* context_ = nullptr;
    int32_t channels_ = 2;
    bool soxr_ = false;
    std::vector<int16_t> output_;
};

}  // namespace morvane
