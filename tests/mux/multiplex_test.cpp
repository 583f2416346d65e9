// The multiplex stage on streams made by ffmpeg for each preset, checked with
// independent tools: ffprobe and ffmpeg decode the result, vcdimager and
// dvdauthor accept the disc formats, and the packs have the sizes and the
// SuperVCD scan information the disc formats ask for.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "job/encoding_run.h"
#include "mux/mux_state.h"
#include "mux/scan_offsets.h"
#include "mux_fixture.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane::muxtest {
namespace {

using kavelo::test::readFile;
using kavelo::test::runCommand;
using kavelo::test::TempDir;

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] != '.') names.insert(e->d_name);
    }
    if (d) closedir(d);
    return names;
}

// One line per stream, e.g. "mpeg2video,720,576" and "mp2,48000", sorted.
std::set<std::string> probe(const std::string& file) {
    std::set<std::string> streams;
    for (const char* kind : {"v", "a"}) {
        std::string out =
            runCommand({"ffprobe", "-v", "error", "-select_streams", kind, "-show_entries",
                        "stream=codec_name,width,height,sample_rate", "-of", "csv=p=0", file})
                .output;
        size_t at = 0, nl;
        while ((nl = out.find('\n', at)) != std::string::npos) {
            std::string line = out.substr(at, nl - at);
            while (!line.empty() && line.back() == ',') line.pop_back();
            if (!line.empty()) streams.insert(line);
            at = nl + 1;
        }
    }
    return streams;
}

// The first GOP of each file gets broken_link (muxOption15).
std::string withBrokenLink(std::string video) {
    size_t gop = video.find(std::string("\0\0\1\xB8", 4));
    if (gop != std::string::npos) video[gop + 7] = static_cast<char>(video[gop + 7] | 0x20);
    return video;
}

// Sizes of the packs by their content: what each disc format asks for.
void checkPackSizes(const PresetCase& p, const SettingsRecord& s, const std::vector<Pack>& packs) {
    ASSERT_GT(packs.size(), 10u);
    for (size_t k = 0; k < packs.size(); ++k) {
        const Pack& pack = packs[k];
        ASSERT_FALSE(pack.packets.empty()) << k;
        const uint8_t first = pack.packets[0].id == 0xBB && pack.packets.size() > 1
                                  ? pack.packets[1].id
                                  : pack.packets[0].id;
        const bool audioSector =
            (first == 0xC0) || (k == 1 && p.type == 1);  // the second VideoCD opening sector
        const bool last = k + 1 == packs.size();
        if (p.type == 1 && audioSector)
            EXPECT_EQ(pack.size, 2304u) << k;  // 20 short: muxOption3 is 0
        else if (last && (p.type == 0 || p.type == 2))
            EXPECT_EQ(pack.size, s.sectorSize + 4u) << k;  // the bare end code follows
        else
            EXPECT_EQ(pack.size, static_cast<size_t>(s.sectorSize)) << k;
    }
}

// Every I picture's scan block points at the packs that hold the previous,
// next, backward and forward I pictures.
void checkScanOffsets(const std::string& file, const std::vector<Pack>& packs) {
    std::vector<uint32_t> packOf;
    const std::string v = streamBytes(file, packs, 0xE0, &packOf);
    std::vector<uint32_t> iPacks;
    std::vector<size_t> blocks;
    for (size_t i = 0; i + 6 < v.size(); ++i) {
        if (v.compare(i, 4, std::string("\0\0\1\0", 4)) == 0 && ((v[i + 5] >> 3) & 7) == 1)
            iPacks.push_back(packOf[i]);
        if (v.compare(i, 6, std::string("\0\0\1\xB2\x10\x0E", 6)) == 0) blocks.push_back(i + 6);
    }
    ASSERT_GE(iPacks.size(), 3u);
    ASSERT_EQ(blocks.size(), iPacks.size());
    const size_t n = iPacks.size(), step = 12;  // ceil(7 x 25 / 15) at 25 Hz with 15-picture GOPs
    auto address = [](uint32_t sector) {
        uint8_t a[3];
        sectorAddress(sector, a);
        return std::string(reinterpret_cast<char*>(a), 3);
    };
    const std::string none("\xFF\xFF\xFF", 3);
    for (size_t i = 0; i < n; ++i) {
        const std::string got = v.substr(blocks[i], 12);
        EXPECT_EQ(got.substr(0, 3), i > 0 ? address(iPacks[i - 1]) : none) << i;
        EXPECT_EQ(got.substr(3, 3), i + 1 < n ? address(iPacks[i + 1]) : none) << i;
        EXPECT_EQ(got.substr(6, 3), address(iPacks[i >= step ? i - step : 0])) << i;
        EXPECT_EQ(got.substr(9, 3), address(iPacks[i + step + 1 < n ? i + step : n - 1])) << i;
    }
}

void checkDiscTool(const PresetCase& p, const std::string& file, const TempDir& dir) {
    if (p.type == 1 || p.type == 3) {
        auto r = runCommand({"vcdimager", "-t", p.type == 1 ? "vcd2" : "svcd", "-c",
                             dir.file("image.cue"), "-b", dir.file("image.bin"), file});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    } else if (p.type == 4) {
        auto r = runCommand({"dvdauthor", "-o", dir.file("dvd"), "-t", file});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("Skipping sector"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("ERR"), std::string::npos) << r.output;
    }
}

class PresetMux : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetMux, ProgramPassesIndependentChecks) {
    const PresetCase p = GetParam();
    TempDir dir;
    std::string video, audio;
    ASSERT_TRUE(makeStreams(p, dir.path(), 2, video, audio));
    const SettingsRecord s = presetRecord(p);
    const std::string out = dir.file("out.mpg");
    ASSERT_TRUE(runMux(s, video, audio, out));
    for (uint32_t n : muxState().totalUnderflows) EXPECT_EQ(n, 0u);
    // The units and scan files are gone.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"out.mpg", "clip.mp2",
                                                          p.type >= 2 ? "clip.m2v" : "clip.m1v"}));

    const std::string file = readFile(out);
    const std::vector<Pack> packs = readPacks(file);
    checkPackSizes(p, s, packs);
    // Nothing lost: the audio comes out byte for byte, the video too where no
    // sequence header or scan block is added.
    EXPECT_TRUE(streamBytes(file, packs, 0xC0) == readFile(audio));
    if (p.type < 3) {
        EXPECT_TRUE(streamBytes(file, packs, 0xE0) == withBrokenLink(readFile(video)));
    }
    if (p.type == 3 && p.tvStandard) checkScanOffsets(file, packs);

    const std::string codec = p.type >= 2 ? "mpeg2video" : "mpeg1video";
    const std::string size =
        std::to_string(pictureWidth(p)) + "," + std::to_string(pictureHeight(p));
    EXPECT_EQ(probe(out),
              (std::set<std::string>{codec + "," + size, "mp2," + std::to_string(sampleRate(p))}));
    auto decode = runCommand({"ffmpeg", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0) << decode.output;
    EXPECT_EQ(decode.output, "");
    checkDiscTool(p, out, dir);
}

INSTANTIATE_TEST_SUITE_P(AllPresets, PresetMux, testing::ValuesIn(kPresets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane::muxtest
