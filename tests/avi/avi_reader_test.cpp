// AVIReadHandler: refusals with their messages, every index form giving the
// same index and data, OpenDML "AVIX" parts, short stream headers, rebuilding
// with resynchronisation, and audio read piece by piece.
#include <gtest/gtest.h>

#include <cstring>

#include "AVILib/AVIAudioSource.h"
#include "AVILib/AVIReadHandler.h"
#include "AVILib/MyError.h"
#include "avi_writer.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using morvane::AVIReadHandler;
using morvane::makeFourcc;

// Gives the text of the MyError that opening throws, or an empty string when opening succeeds.
// Exceptions of other types pass through and fail the test.
std::string openError(const std::string& path) {
    try {
        AVIReadHandler::create(path.c_str());
    } catch (const morvane::MyError& e) {
        return e.gets();
    }
    return "";
}

TEST(AviReader, RefusesWhatIsNoAviWithItsMessage) {
    TempDir dir;
    // The explicit length is needed because the size field contains zero bytes, at which a plain C
    // string would end. The same holds for the other literals with a length.
    const std::string riffHeader("RIFF\x04\x00\x00\x00", 8);
    // Each case passes the checks before the one it aims at. In the last, the strl list declares
    // 20 bytes: 4 for its type, 8 for the strh header and 8 of data. The strh chunk claims 0x40 =
    // 64 bytes, which runs past its parent.
    struct Case {
        std::string bytes, message;
    } cases[] = {
        {std::string("RIFF\x10\x00\x00", 7), "Invalid AVI file: File is less than 8 bytes"},
        {std::string("RIFX\x04\x00\x00\x00"
                     "AVI ",
                     12),
         "Invalid AVI file: Not a RIFF file"},
        {riffHeader + "WAVEfmt \x10\x00\x00\x00", "Invalid AVI file: RIFF type is not 'AVI'"},
        {riffHeader + "AVI " + std::string("LIST\x04\x00\x00\x00hdrl", 12),
         "This AVI file doesn't have a movie data block (movi)!"},
        {riffHeader + "AVI " + std::string("LIST\x02\x00\x00\x00hd", 10),
         "Invalid AVI file: LIST chunk <4 bytes"},
        {riffHeader + "AVI " + std::string("LIST\x14\x00\x00\x00strlstrh\x40\x00\x00\x00", 20) +
             std::string(8, '\0') + std::string("LIST\x04\x00\x00\x00movi", 12),
         "Invalid AVI file: chunk size extends outside of parent"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("case.avi");
        writeFile(path, c.bytes);
        EXPECT_EQ(openError(path), c.message) << c.message;
    }
    // The percent sign in the name shows that the path reaches the message as text and is not
    // taken as a format.
    EXPECT_EQ(openError(dir.file("missing 100%s.avi")),
              "Couldn't open " + dir.file("missing 100%s.avi") + ": No such file or directory");
}

// The bytes handed to the writer, kept as the reference for what the reader returns.
struct Content {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> audio;  // 16-bit stereo bytes, in order
};

// 441 samples are 0.04 seconds at 11025 Hz. A picture row is 16 x 3 = 48 bytes and needs no
// padding, so a frame is 768 bytes.
constexpr int kSide = 16, kFrames = 9, kAudioPerFrame = 441;

// The content does not depend on the options, so files written with different index forms can all
// be checked against the result of one call.
Content writeAvi(const std::string& path, const AviWriterOptions& options) {
    Content content;
    AviWriter w;
    EXPECT_TRUE(w.open(path, options));
    AviVideoFormat vf;
    vf.width = vf.height = kSide;
    int video = w.addVideoStream(vf);
    int audio = w.addAudioStream({1, 2, 11025, 16});
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> frame(kSide * kSide * 3);
        for (size_t j = 0; j < frame.size(); ++j) frame[j] = uint8_t(j * 7 + i * 31);
        // Audio chunks of changing size, so chunk and request borders differ.
        std::vector<uint8_t> pcm(size_t(kAudioPerFrame + i * 8) * 4);
        for (size_t j = 0; j < pcm.size(); ++j) pcm[j] = uint8_t(j * 13 + i);
        // Frames 0, 4 and 8 are marked as key frames, which gives the index tests a pattern to
        // find again.
        EXPECT_TRUE(w.writeChunk(video, frame.data(), uint32_t(frame.size()), i % 4 == 0));
        EXPECT_TRUE(w.writeChunk(audio, pcm.data(), uint32_t(pcm.size())));
        content.frames.push_back(frame);
        content.audio.insert(content.audio.end(), pcm.begin(), pcm.end());
    }
    EXPECT_TRUE(w.close());
    return content;
}

// Reads the video frame by frame straight from the stream, and the audio through AVIAudioSource,
// then compares both with the written bytes.
void expectSameData(const AVIReadHandler& h, const Content& content) {
    const morvane::AVIReadStream* video = h.getStream(makeFourcc("vids"), 0);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->length(), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> data(content.frames[size_t(i)].size());
        int64_t bytes = 0, samples = 0;
        ASSERT_EQ(video->read(i, 1, data.data(), int64_t(data.size()), &bytes, &samples),
                  morvane::kAviErrOk);
        EXPECT_EQ(data, content.frames[size_t(i)]) << "frame " << i;
    }
    morvane::AVIAudioSource audio(h);
    ASSERT_TRUE(audio.init());
    // The length counts samples of four bytes. The nine chunks grow from 441 to 505 samples, 4257
    // in all, or 17028 bytes.
    ASSERT_EQ(audio.length() * 4, int64_t(content.audio.size()));
    // Requests of 1000 samples cross chunk borders.
    std::vector<uint8_t> all;
    // The first request already spans three chunks, as the first two hold 441 + 449 = 890 samples.
    // The fifth starts at 4000 and gets only the 257 samples left, so just the bytes reported are
    // appended.
    for (int64_t first = 0; first < audio.length(); first += 1000) {
        std::vector<uint8_t> part(4000);
        int64_t bytes = 0, samples = 0;
        ASSERT_TRUE(audio.read(first, 1000, part.data(), int64_t(part.size()), &bytes, &samples));
        all.insert(all.end(), part.begin(), part.begin() + bytes);
    }
    EXPECT_EQ(all, content.audio);
}

TEST(AviReader, EveryIndexFormGivesTheSameIndexAndData) {
    TempDir dir;
    AviWriterOptions relative, absolute, none, openDml;
    absolute.index = AviIndexMode::kAbsolute;
    none.index = AviIndexMode::kNone;
    openDml.openDml = true;
    openDml.riffLimit = 2000;  // a new "AVIX" part every couple of frames
    Content content = writeAvi(dir.file("relative.avi"), relative);
    writeAvi(dir.file("absolute.avi"), absolute);
    writeAvi(dir.file("none.avi"), none);
    writeAvi(dir.file("opendml.avi"), openDml);

    auto r = AVIReadHandler::create(dir.file("relative.avi").c_str());
    auto a = AVIReadHandler::create(dir.file("absolute.avi").c_str());
    auto n = AVIReadHandler::create(dir.file("none.avi").c_str());
    auto o = AVIReadHandler::create(dir.file("opendml.avi").c_str());
    // All four readers are held to the content of the first file, since the writer got the same
    // frames and audio each time.
    for (const auto* h : {r.get(), a.get(), n.get(), o.get()}) expectSameData(*h, content);

    const auto& ri = r->getStream(makeFourcc("vids"), 0)->index();
    const auto& ai = a->getStream(makeFourcc("vids"), 0)->index();
    const auto& ni = n->getStream(makeFourcc("vids"), 0)->index();
    ASSERT_EQ(ri.size(), ai.size());
    for (size_t i = 0; i < ri.size(); ++i) {
        // Offsets in an idx1 index may count from the movie list or from the start of the file.
        // Both must resolve to the same place, and so must the scan of the file without an index.
        // Key flags are not compared for that one, because AVI chunks do not carry them.
        EXPECT_EQ(ri[i].position, ai[i].position);
        EXPECT_EQ(ri[i].position, ni[i].position);
        EXPECT_EQ(ri[i].keyFrame, i % 4 == 0);
        EXPECT_EQ(ai[i].keyFrame, i % 4 == 0);
    }
    EXPECT_FALSE(r->isDamaged());
    // A missing index alone makes the reader report damage, even though all data could be read.
    EXPECT_TRUE(n->isDamaged());
    // OpenDML: key flags come from the standard indexes; data lie past the first RIFF.
    const auto& oi = o->getStream(makeFourcc("vids"), 0)->index();
    ASSERT_EQ(oi.size(), size_t(kFrames));
    EXPECT_TRUE(oi[4].keyFrame && !oi[5].keyFrame);
    // The eight earlier frames take 8 x 768 = 6144 bytes, so the last one must lie well past the
    // 2000 byte limit of a part.
    EXPECT_GT(oi.back().position, 4000);
}

TEST(AviReader, FirstChunkHeaderSitsRightAfterMovi) {
    // Hand-computed: RIFF(12) + hdrl LIST with avih(8+56), one strl(12 + strh 8+56 +
    // strf 8+40), audio strl(12 + 8+56 + 8+18) = 12 + 12 + 64 + 124 + 102 = 314;
    // then the movi LIST header (12): first chunk at 326.
    TempDir dir;
    writeAvi(dir.file("a.avi"), {});
    auto h = AVIReadHandler::create(dir.file("a.avi").c_str());
    // A position points at the chunk's 8-byte header and not at its data. The audio chunk
    // therefore follows at 326 + 8 + 768 = 1102.
    EXPECT_EQ(h->getStream(makeFourcc("vids"), 0)->index()[0].position, 326);
    EXPECT_EQ(h->getStream(makeFourcc("auds"), 0)->index()[0].position,
              326 + 8 + kSide * kSide * 3);
}

TEST(AviReader, ShortStreamHeaderReadsMissingFieldsAsZero) {
    TempDir dir;
    AviWriterOptions full, shortHeader;
    // A full stream header has 56 bytes, and the last 8 are the four 16-bit values of rcFrame.
    // Cutting at 48 removes exactly those.
    shortHeader.strhBytes = 48;
    writeAvi(dir.file("full.avi"), full);
    Content content = writeAvi(dir.file("short.avi"), shortHeader);
    auto f = AVIReadHandler::create(dir.file("full.avi").c_str());
    auto s = AVIReadHandler::create(dir.file("short.avi").c_str());
    const auto& fh = f->getStream(makeFourcc("vids"), 0)->header();
    const auto& sh = s->getStream(makeFourcc("vids"), 0)->header();
    EXPECT_EQ(fh.rcFrame[2], kSide);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sh.rcFrame[i], 0);
    EXPECT_EQ(sh.dwRate, 25u);
    EXPECT_EQ(sh.dwLength, uint32_t(kFrames));
    // dwSampleSize is the last field before the cut, so its value of 4 shows that nothing ahead of
    // rcFrame was lost.
    EXPECT_EQ(s->getStream(makeFourcc("auds"), 0)->header().dwSampleSize, 4u);
    expectSameData(*s, content);
}

TEST(AviReader, RebuildResynchronisesOverGarbageInTheMovieData) {
    TempDir dir;
    AviWriterOptions none;
    // Without an index the reader has to walk the chunks, so it must get past the junk to find the
    // rest.
    none.index = AviIndexMode::kNone;
    Content content = writeAvi(dir.file("clean.avi"), none);
    std::string bytes = readFile(dir.file("clean.avi"));
    // Seven bytes of junk after the first video chunk (326 + 8 + 768).
    bytes.insert(326 + 8 + kSide * kSide * 3,
                 "\x01\xFFzz\x00\x7F"
                 "0",
                 7);
    writeFile(dir.file("garbage.avi"), bytes);
    auto h = AVIReadHandler::create(dir.file("garbage.avi").c_str());
    EXPECT_TRUE(h->isDamaged());
    expectSameData(*h, content);
}

TEST(AviReader, AudioTooLargeForTheBufferIsReadPieceByPieceUpToItsSize) {
    TempDir dir;
    Content content = writeAvi(dir.file("a.avi"), {});
    auto h = AVIReadHandler::create(dir.file("a.avi").c_str());
    morvane::AVIAudioSource audio(*h);
    ASSERT_TRUE(audio.init());
    std::vector<uint8_t> buffer(1202);  // 300 samples and half of one
    int64_t bytes = 0, samples = 0;
    // The buffer sets the limit here: 1202 / 4 gives 300 whole samples, and the two spare bytes
    // stay unused. Sample 100 starts at byte 400 of the reference audio.
    ASSERT_TRUE(audio.read(100, 1000, buffer.data(), int64_t(buffer.size()), &bytes, &samples));
    EXPECT_EQ(samples, 300);
    EXPECT_EQ(bytes, 1200);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1200, content.audio.begin() + 400));
}

}  // namespace
}  // namespace kavelo::test
