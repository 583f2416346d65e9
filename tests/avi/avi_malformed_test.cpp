// Damaged inputs: truncated at many offsets, flipped bytes in headers and
// data, zero and absurd chunk sizes, wrong FourCCs. The analysis either
// refuses or gives a usable result (frame 0 can be fetched), and fetching
// frames and audio afterwards never crashes.
#include <gtest/gtest.h>

#include <cstring>

#include "avi_test_util.h"
#include "avi_writer.h"
#include "job/avi_source.h"
#include "job/avi_source_state.h"
#include "job/input_analysis.h"
#include "sample_content.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

// Analyses bytes as a file and pulls a few frames and audio chunks; counts
// the accepted inputs.
class Exerciser {
public:
    // The fallback reader is switched off for the whole process while this object lives, so that
    // acceptance rests on the ordinary decoders alone. The destructor puts the setting back,
    // because later tests share the same aviSource() state.
    explicit Exerciser(const TempDir& dir) : path_(dir.file("damaged.avi")) {
        morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kNever;
    }
    ~Exerciser() {
        morvane::aviSource().fallbackUse = morvane::AviSource::Fallback::kWhenNoDecoder;
    }

    // Every variant overwrites the same file. A refused input returns before any stream is opened,
    // so there is nothing to release on that path.
    void run(const std::string& bytes) {
        writeFile(path_, bytes);
        if (!morvane::analyseInput(path_.c_str())) return;
        ++accepted;
        ASSERT_TRUE(morvane::openStreams());
        const morvane::InputAnalysis& a = morvane::inputAnalysis();
        morvane::resetAudioReader();
        morvane::initMp3Decoder();
        // Frame 0 is the promise behind videoUsable and must arrive with four bytes per pixel, for
        // example a stride of 64 for a 16 pixel wide picture. Results of frames 1 to 11 are
        // dropped, since damaged data may fail there as long as it does not crash.
        if (a.videoUsable) {
            uint8_t* pixels = nullptr;
            int32_t stride = 0;
            morvane::VideoFrameStatus status{};
            EXPECT_EQ(morvane::getVideoFrame(0, 0, &pixels, &stride, &status), 0);
            EXPECT_EQ(stride, a.width * 4);
            for (int32_t n = 1; n < std::min(morvane::outputFrameCount(), 12); ++n)
                morvane::getVideoFrame(0, n, &pixels, &stride, &status);
        }
        // Reading ends at the first error or empty chunk, after 12 chunks at the latest. The count
        // is in bytes of 16-bit samples, so an odd value would mean half a sample.
        for (int i = 0; i < 12 && a.audioUsable; ++i) {
            int32_t covered = 0, count = 0;
            const int16_t* pcm = nullptr;
            if (morvane::readAudio(0, i, &covered, &count, &pcm) != 0 || count == 0) break;
            EXPECT_EQ(count % 2, 0);
        }
        // The state is global, so it is torn down here before the next variant goes through the
        // same steps.
        morvane::releaseMp3Decoder();
        morvane::closeStreams();
        morvane::releaseFrameBuffer();
        morvane::freeAudioBuffers();
    }

    int accepted = 0;

private:
    std::string path_;
};

std::string ownSample(const TempDir& dir, bool openDml) {
    AviWriterOptions options;
    options.openDml = openDml;
    // The six audio chunks alone take 6 x 882 = 5292 bytes, so with openDml set the sample
    // outgrows this limit and has to be split into parts.
    options.riffLimit = 3000;
    AviWriter w;
    std::string path = dir.file(openDml ? "odml.avi" : "own.avi");
    EXPECT_TRUE(w.open(path, options));
    AviVideoFormat vf;
    vf.width = 16, vf.height = 16;
    int video = w.addVideoStream(vf);
    int audio = w.addAudioStream({1, 1, 22050, 8});
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> picture = samplePicture(16, 16, i);
        // 882 samples of 8-bit mono at 22050 Hz last 0.04 seconds. The fill value changes with
        // each chunk.
        std::vector<uint8_t> pcm(882, uint8_t(100 + i));
        EXPECT_TRUE(w.writeChunk(video, picture.data(), uint32_t(picture.size())));
        EXPECT_TRUE(w.writeChunk(audio, pcm.data(), uint32_t(pcm.size())));
    }
    EXPECT_TRUE(w.close());
    return readFile(path);
}

// Compressed streams bring the picture and MP3 decoders into the test, which the raw sample cannot
// do. 0.24 seconds at 25 frames per second give six frames.
std::string ffmpegSample(const TempDir& dir) {
    std::string path = dir.file("ff.avi");
    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=25:duration=0.24", "-f",
                        "lavfi", "-i", "sine=sample_rate=22050:duration=0.24", "-c:v", "mjpeg",
                        "-c:a", "libmp3lame", "-b:a", "64k", "-ac", "1", path}));
    return readFile(path);
}

// Positions of every chunk or list identifier the reader knows.
std::vector<size_t> fourccPositions(const std::string& bytes) {
    std::vector<size_t> at;
    for (const char* id : {"RIFF", "LIST", "avih", "strh", "strf", "indx", "idx1", "movi", "00db",
                           "00dc", "01wb", "ix00", "ix01", "AVIX", "JUNK"}) {
        // This is a plain byte search, so it also finds identifiers inside index entries and any
        // that occur by chance in the data. The result is grouped by identifier and not sorted,
        // which is fine because each position is damaged in a fresh copy.
        for (size_t p = bytes.find(id); p != std::string::npos; p = bytes.find(id, p + 1))
            at.push_back(p);
    }
    return at;
}

// Stores v with its lowest byte first, so 0x7FFFFFFF becomes FF FF FF 7F. A field that would reach
// past the end is left alone, and that variant then runs undamaged.
void putLe32(std::string& bytes, size_t at, uint32_t v) {
    if (at + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
}

class AviMalformed : public ::testing::TestWithParam<int> {};

TEST_P(AviMalformed, DamagedInputIsRefusedOrUsable) {
    TempDir dir;
    const std::string base = GetParam() == 0   ? ownSample(dir, false)
                             : GetParam() == 1 ? ownSample(dir, true)
                                               : ffmpegSample(dir);
    ASSERT_GT(base.size(), 1000u);
    Exerciser ex(dir);
    ex.run(base);
    ASSERT_EQ(ex.accepted, 1) << "the undamaged file must be accepted";

    // The step grows with the file, which keeps this to at most 160 truncations. The first cut is
    // at 0 and gives an empty file.
    for (size_t cut = 0; cut < base.size(); cut += 1 + base.size() / 160)
        ex.run(base.substr(0, cut));
    // The start of the file holds the headers, where one byte matters most, so each of these bytes
    // is inverted in turn. The data behind it is only sampled, by the next loop.
    for (size_t at = 0; at < std::min<size_t>(base.size(), 360); ++at) {
        std::string b = base;
        b[at] = char(b[at] ^ 0xFF);
        ex.run(b);
    }
    for (size_t at = 360; at < base.size(); at += 1 + base.size() / 40) {
        std::string b = base;
        b[at] = char(b[at] ^ 0x5A);
        ex.run(b);
    }
    for (size_t at : fourccPositions(base)) {
        // The sizes cover empty, tiny odd and huge chunks. The values close to 2^32 catch 32-bit
        // sums that wrap: 0xFFFFFFFF plus an 8-byte header would become 7.
        for (uint32_t size : {0u, 1u, 7u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFF0u}) {
            std::string b = base;
            // For a chunk these four bytes are its size. In an idx1 entry they are the flags, and
            // after the list type movi they are the next identifier, so those get damaged too.
            putLe32(b, at + 4, size);
            ex.run(b);
        }
        for (const char* wrong : {"XXXX", "00dc", "\x01\x02\x03\x04"}) {
            std::string b = base;
            b.replace(at, 4, wrong, 4);
            ex.run(b);
        }
    }
    EXPECT_GT(ex.accepted, 10);  // damage that spares the essentials still converts
}

// The names must follow the same 0, 1, 2 order as the choice of base in the test body. GoogleTest
// accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Samples, AviMalformed, ::testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(info.param == 0   ? "own_raw_u8"
                       : info.param == 1 ? "own_opendml"
                                         : "ffmpeg_mjpeg_mp3");
});

}  // namespace
}  // namespace kavelo::test
