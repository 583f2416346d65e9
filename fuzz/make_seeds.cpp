// Writes the fuzz targets' seed AVIs into a folder with the project's own writer:
// every index form (movi-relative, absolute, none, OpenDML with "AVIX" parts),
// a short stream header, each uncompressed bit depth and 8/16-bit audio.
#include <cstdio>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "sample_content.h"

namespace {

struct Seed {
    const char* name;
    kavelo::AviWriterOptions options;
    uint16_t bitCount;
    uint16_t audioBits;
    uint16_t channels;
};

// Returns false at the first open or write that fails, leaving the writer unclosed by this
// function; otherwise the result is that of close.
bool writeSeed(const std::string& dir, const Seed& seed) {
    constexpr int kSide = 8, kFrames = 3;
    kavelo::AviWriter w;
    if (!w.open(dir + "/" + seed.name + ".avi", seed.options)) return false;
    kavelo::AviVideoFormat vf;
    vf.width = vf.height = kSide;
    vf.bitCount = seed.bitCount;
    if (seed.bitCount == 8) {
        // 256 entries of four bytes, one for each value an 8-bit pixel can have; entry 100 is 100,
        // 155, 50, 0.
        for (int i = 0; i < 256; ++i)
            vf.palette.insert(vf.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    }
    int video = w.addVideoStream(vf);
    int audio = w.addAudioStream({1, seed.channels, 8000, seed.audioBits});
    // Rows are padded to four bytes: at 24 bits, (192 + 31) / 32 * 4 gives 24 bytes, times 8 rows
    // makes 192.
    const size_t frameBytes = size_t((kSide * seed.bitCount + 31) / 32 * 4) * kSide;
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> picture = kavelo::samplePicture(kSide, kSide, i);
        // The sample picture is cut or extended to the size this bit depth needs; added bytes are
        // 0, 40 or 80 by frame.
        picture.resize(frameBytes, uint8_t(i * 40));
        std::vector<int16_t> pcm = kavelo::sampleTone(i * 320, 320, 8000, seed.channels);
        // The vector counts 16-bit values, so 16-bit sound takes the whole buffer and 8-bit sound
        // only its first half.
        size_t audioBytes = pcm.size() * seed.audioBits / 8;
        if (!w.writeChunk(video, picture.data(), uint32_t(picture.size()), i == 0) ||
            !w.writeChunk(audio, pcm.data(), uint32_t(audioBytes)))
            return false;
    }
    return w.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    kavelo::AviWriterOptions relative, absolute, none, short_strh, odml;
    absolute.index = kavelo::AviIndexMode::kAbsolute;
    none.index = kavelo::AviIndexMode::kNone;
    short_strh.strhBytes = 48;
    odml.openDml = true;
    // Small enough to be passed within the three frames: their 24-bit pictures alone come to 3 *
    // 192 = 576 bytes.
    odml.riffLimit = 400;
    const Seed seeds[] = {{"relative24", relative, 24, 16, 2},
                          {"absolute32", absolute, 32, 8, 1},
                          {"noindex16", none, 16, 16, 1},
                          {"strh48_8", short_strh, 8, 8, 2},
                          {"opendml24", odml, 24, 16, 2}};
    // Stops at the first seed that fails, with exit code 1; wrong usage gives 2.
    for (const Seed& s : seeds) {
        if (!writeSeed(argv[1], s)) {
            std::fprintf(stderr, "make-fuzz-seeds: %s failed\n", s.name);
            return 1;
        }
    }
    return 0;
}
