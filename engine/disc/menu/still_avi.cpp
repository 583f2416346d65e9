// RIFF AVI: the header list (main header, a video and an audio stream header
// with their formats), the movie list of chunks, and the index.
#include "disc/menu/still_avi.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "disc/byte_fields.h"

namespace morvane {
namespace {

constexpr int32_t kSampleRate = 48000, kBlock = 4;

// Builds nested chunks in memory. starts is a stack with the offset of each open chunk's size
// field, so close() ends the innermost one and every open() needs its close(). Offsets are kept
// rather than pointers because bytes reallocates as it grows.
class Riff {
public:
    void fourcc(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void u16(uint32_t v) {
        bytes.resize(bytes.size() + 2);
        disc::putLe16(&bytes[bytes.size() - 2], uint16_t(v));
    }
    void u32(uint32_t v) {
        bytes.resize(bytes.size() + 4);
        disc::putLe32(&bytes[bytes.size() - 4], v);
    }
    // Opens a chunk (or a list when `type` is given); close() fills in its size.
    void open(const char* id, const char* type = nullptr) {
        fourcc(id);
        starts.push_back(bytes.size());
        u32(0);
        if (type) fourcc(type);
    }
    void close() {
        if (bytes.size() % 2) bytes.push_back(0);
        const size_t at = starts.back();
        starts.pop_back();
        // The size leaves out the id and the size field itself but counts a list's type: a list
        // closed right after open() would get 4.
        disc::putLe32(&bytes[at], uint32_t(bytes.size() - at - 4));
    }
    std::vector<uint8_t> bytes;
    std::vector<size_t> starts;
};

void streamHeader(Riff& r, const char* type, uint32_t scale, uint32_t rate, uint32_t length,
                  uint32_t buffer, uint32_t sampleSize, int32_t w, int32_t h) {
    r.open("strh");
    r.fourcc(type);
    r.u32(0);  // handler
    r.u32(0);  // flags
    r.u32(0);  // priority, language
    r.u32(0);  // initial frames
    r.u32(scale);
    r.u32(rate);
    r.u32(0);  // start
    r.u32(length);
    r.u32(buffer);
    r.u32(0xFFFFFFFF);  // quality: default
    r.u32(sampleSize);
    r.u16(0), r.u16(0), r.u16(uint32_t(w)), r.u16(uint32_t(h));
    r.close();
}

}  // namespace

// Needs width * height pixels and a positive rate and scale, as both are divided by. The whole
// file is built in memory with 32-bit sizes, so it has to stay below 4 GiB.
bool writeStillAvi(const std::string& path, const RgbPicture& picture, int32_t frames, int32_t rate,
                   int32_t scale) {
    const uint32_t frameBytes = uint32_t(picture.width * picture.height * 4);
    // Sound as long as the pictures: 15 frames at 30000/1001 give 24024 samples. The product is
    // taken in 64 bits before dividing, as 100 such frames already pass 32 bits.
    const uint32_t samples = uint32_t(int64_t(frames) * scale * kSampleRate / rate);
    const uint32_t soundBytes = samples * kBlock;
    Riff r;
    r.open("RIFF", "AVI ");
    r.open("LIST", "hdrl");
    r.open("avih");
    r.u32(uint32_t(int64_t(1000000) * scale / rate));
    r.u32(frameBytes * uint32_t(rate / scale + 1));
    r.u32(0);
    r.u32(0x10);  // has an index
    r.u32(uint32_t(frames));
    r.u32(0);
    r.u32(2);  // streams
    r.u32(frameBytes);
    r.u32(uint32_t(picture.width));
    r.u32(uint32_t(picture.height));
    for (int i = 0; i < 4; ++i) r.u32(0);
    r.close();
    r.open("LIST", "strl");
    streamHeader(r, "vids", uint32_t(scale), uint32_t(rate), uint32_t(frames), frameBytes, 0,
                 picture.width, picture.height);
    r.open("strf");
    r.u32(40);
    r.u32(uint32_t(picture.width));
    r.u32(uint32_t(picture.height));  // positive: bottom-up
    r.u16(1);
    r.u16(32);
    r.u32(0);  // uncompressed
    r.u32(frameBytes);
    for (int i = 0; i < 4; ++i) r.u32(0);
    r.close();
    r.close();
    r.open("LIST", "strl");
    // 192000 / 4 gives 48000 blocks a second, the unit the length is counted in. The buffer size
    // is the whole sound, since it goes out as one chunk.
    streamHeader(r, "auds", kBlock, kSampleRate * kBlock, samples, soundBytes, kBlock, 0, 0);
    r.open("strf");
    r.u16(1);  // PCM
    r.u16(2);
    r.u32(kSampleRate);
    r.u32(kSampleRate * kBlock);
    r.u16(kBlock);
    r.u16(16);
    r.close();
    r.close();
    r.close();  // hdrl

    std::vector<uint8_t> frame(frameBytes);
    // The format asks for the bottom row first, so row 0 of frame comes from the picture's last
    // row. 0x00RRGGBB pixels lie in memory as B, G, R, 0 on a little-endian machine, so rows are
    // copied whole.
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(&frame[size_t(y) * size_t(picture.width) * 4],
                    &picture.pixels[size_t(picture.height - 1 - y) * size_t(picture.width)],
                    size_t(picture.width) * 4);
    r.open("LIST", "movi");
    // Index offsets count from the list's type, not from the start of the file: the first chunk
    // gets 4, the next 4 + 8 + soundBytes.
    const size_t movi = r.bytes.size() - 4;
    Riff index;
    auto chunk = [&](const char* id, const uint8_t* data, uint32_t size) {
        index.fourcc(id);
        index.u32(0x10);
        // Taken before the chunk is opened, so that it points at the chunk's id.
        index.u32(uint32_t(r.bytes.size() - movi));
        index.u32(size);
        r.open(id);
        r.bytes.insert(r.bytes.end(), data, data + size);
        r.close();
    };
    const std::vector<uint8_t> silence(soundBytes, 0);
    chunk("01wb", silence.data(), soundBytes);
    for (int32_t i = 0; i < frames; ++i) chunk("00db", frame.data(), frameBytes);
    r.close();
    r.open("idx1");
    r.bytes.insert(r.bytes.end(), index.bytes.begin(), index.bytes.end());
    r.close();
    r.close();  // RIFF

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(r.bytes.data(), 1, r.bytes.size(), f) == r.bytes.size();
    // fclose comes first so that the file is closed even after a short write; its own failure
    // counts too, as buffered data may be lost there.
    return std::fclose(f) == 0 && ok;
}

}  // namespace morvane
