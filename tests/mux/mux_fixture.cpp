/*
 * Turns a preset into ffmpeg test streams, runs the multiplex stage on them and takes the
 * resulting program stream apart again. The same preset record sets the encoder's rates and GOP
 * length and, in the tests, the multiplexer's settings, so both sides agree. runMux passes its
 * input through the global encodingRun() object, so runs share that state and cannot overlap.
 * After a run, readPacks walks the file once and records offsets, and streamBytes uses those
 * offsets on the same byte string to join one stream's payload.
 */
#include "mux_fixture.h"

#include <cstring>

#include "job/encoding_run.h"
#include "job/presets.h"
#include "mux/multiplex_stage.h"
#include "run_command.h"

namespace morvane::muxtest {

using kavelo::test::runCommand;

// PAL comes before NTSC within each type, so an entry sits at 2 x type + (1 - tvStandard): DVD PAL
// is 8. Tests pick entries by index and depend on this order.
const PresetCase kPresets[10] = {{0, 1, "mpeg1_pal"}, {0, 0, "mpeg1_ntsc"}, {1, 1, "vcd_pal"},
                                 {1, 0, "vcd_ntsc"},  {2, 1, "mpeg2_pal"},  {2, 0, "mpeg2_ntsc"},
                                 {3, 1, "svcd_pal"},  {3, 0, "svcd_ntsc"},  {4, 1, "dvd_pal"},
                                 {4, 0, "dvd_ntsc"}};

SettingsRecord presetRecord(const PresetCase& p) {
    SettingsRecord s{};
    applyPreset(s, p.type, p.tvStandard);
    return s;
}

int pictureWidth(const PresetCase& p) { return p.type <= 1 ? 352 : p.type == 3 ? 480 : 720; }
int pictureHeight(const PresetCase& p) {
    if (p.type <= 1) return p.tvStandard ? 288 : 240;
    return p.tvStandard ? 576 : 480;
}
int sampleRate(const PresetCase& p) { return p.type == 2 || p.type == 4 ? 48000 : 44100; }

bool makeStreams(const PresetCase& p, const std::string& dir, double seconds, std::string& video,
                 std::string& audio) {
    const SettingsRecord s = presetRecord(p);
    const bool mpeg2 = p.type >= 2;
    video = dir + (mpeg2 ? "/clip.m2v" : "/clip.m1v");
    audio = dir + "/clip.mp2";
    const std::string size =
        std::to_string(pictureWidth(p)) + "x" + std::to_string(pictureHeight(p));
    const std::string rate = p.tvStandard ? "25" : "30000/1001";
    // SuperVCD's mux rate leaves little room above the video's peak: stay below it.
    const double bitRate = p.type == 3 ? 1500000 : s.bitRate;
    const double maxRate = p.type == 3 ? 1800000 : s.maxBitRate;
    const std::string kbit = std::to_string(static_cast<int>(bitRate / 1000)) + "k";
    // The record counts the VBV buffer in units of 16384 bits, while ffmpeg wants plain bits.
    const std::string vbv = std::to_string(p.type == 3 ? 500000 : s.vbvBufferSize * 16384);
    std::vector<std::string> v = {
        "ffmpeg",   "-v",
        "error",    "-y",
        "-f",       "lavfi",
        "-i",       "testsrc2=size=" + size + ":rate=" + rate,
        "-t",       std::to_string(seconds),
        "-c:v",     mpeg2 ? "mpeg2video" : "mpeg1video",
        "-b:v",     kbit,
        "-maxrate", maxRate > 0 ? std::to_string(static_cast<int>(maxRate / 1000)) + "k" : kbit,
        "-bufsize", vbv,
        "-g",       std::to_string(s.N),
        "-bf",      "2",
        "-pix_fmt", "yuv420p",
        "-f",       mpeg2 ? "mpeg2video" : "mpeg1video",
        video};
    // ffmpeg applies options to the file named after them, so the minimum rate has to go in before
    // the last element, the output name.
    if (p.type == 1) v.insert(v.end() - 1, {"-minrate", kbit});
    const std::vector<std::string> a = {
        "ffmpeg", "-v",
        "error",  "-y",
        "-f",     "lavfi",
        "-i",     "sine=frequency=440:sample_rate=" + std::to_string(sampleRate(p)),
        "-ac",    "2",
        "-t",     std::to_string(seconds),
        "-c:a",   "mp2",
        "-b:a",   "224k",
        "-f",     "mp2",
        audio};
    return runCommand(v).exitCode == 0 && runCommand(a).exitCode == 0;
}

// Clears writeError so that an earlier failure does not show in this run, but leaves
// cancelRequested alone: a test can set it beforehand and must reset it itself. An empty path
// means that the stream is absent and gives a count of 0.
bool runMux(const SettingsRecord& s, const std::string& video, const std::string& audio,
            const std::string& program) {
    EncodingRun& run = encodingRun();
    run.params = s;
    run.writeError = false;
    std::snprintf(run.programFileName, sizeof run.programFileName, "%s", program.c_str());
    std::snprintf(run.videoStreamFileName, sizeof run.videoStreamFileName, "%s", video.c_str());
    std::snprintf(run.audioStreamFileName, sizeof run.audioStreamFileName, "%s", audio.c_str());
    run.secondAudioStreamFileName[0] = '\0';
    return multiplexStreams(video.empty() ? 0 : 1, audio.empty() ? 0 : 1);
}

namespace {

uint8_t at(const std::string& b, size_t i) { return static_cast<uint8_t>(b[i]); }

bool startCode(const std::string& b, size_t i, uint8_t code) {
    return i + 4 <= b.size() && at(b, i) == 0 && at(b, i + 1) == 0 && at(b, i + 2) == 1 &&
           at(b, i + 3) == code;
}

// Joins 3 + 8 + 7 + 8 + 7 bits and drops the marker bits. The top three go through a double
// because 33 bits do not fit an int. For 21 00 05 BF 21: 2 x 32768 + 191 x 128 + 16 = 90000, one
// second.
double timeStamp(const std::string& b, size_t i) {
    double v = ((at(b, i) >> 1) & 7) * 1073741824.0;
    v += (at(b, i + 1) << 22) | ((at(b, i + 2) >> 1) << 15) | (at(b, i + 3) << 7) |
         (at(b, i + 4) >> 1);
    return v;
}

void readPesHeader(const std::string& b, Packet& p, bool mpeg2) {
    size_t i = p.offset + 6;
    const size_t end = p.offset + p.size;
    if (mpeg2) {
        const uint8_t flags = at(b, i + 1);
        p.hasPts = flags & 0x80;
        p.hasDts = (flags & 0xC0) == 0xC0;
        if (p.hasPts) p.pts = timeStamp(b, i + 3);
        if (p.hasDts) p.dts = timeStamp(b, i + 8);
        // The header length byte covers stamps, extension and stuffing alike, so the payload is
        // found without parsing them.
        i += 3 + at(b, i + 2);
    } else {
        while (at(b, i) == 0xFF) ++i;
        if ((at(b, i) & 0xC0) == 0x40) i += 2;
        const uint8_t kind = at(b, i) >> 4;
        p.hasPts = kind == 2 || kind == 3;
        p.hasDts = kind == 3;
        if (p.hasPts) p.pts = timeStamp(b, i);
        if (p.hasDts) p.dts = timeStamp(b, i + 5);
        // Both stamps take 10 bytes and a lone PTS 5; with neither, a single 0x0F byte closes the
        // header.
        i += kind == 3 ? 10 : kind == 2 ? 5 : 1;
    }
    // Skips the sub-stream number, the frame count and the two-byte access unit pointer, which are
    // not part of the sound.
    if (p.id == 0xBD) i += 4;
    p.payload = i;
    p.payloadSize = end - i;
}

}  // namespace

std::vector<Pack> readPacks(const std::string& b) {
    std::vector<Pack> packs;
    size_t i = 0;
    bool mpeg2 = false;
    while (i + 4 <= b.size() && !startCode(b, i, 0xB9)) {
        if (startCode(b, i, 0xBA)) {
            // Top bits 01 mark an MPEG-2 pack. The flag stays set for the packets that follow,
            // because their header layout depends on it.
            mpeg2 = (at(b, i + 4) & 0xC0) == 0x40;
            Pack pack;
            pack.offset = i;
            pack.scr =
                mpeg2
                    ? (((at(b, i + 4) >> 3) & 7) * 1073741824.0 +
                       ((at(b, i + 4) & 3) << 28 | at(b, i + 5) << 20 | (at(b, i + 6) >> 3) << 15 |
                        (at(b, i + 6) & 3) << 13 | at(b, i + 7) << 5 | at(b, i + 8) >> 3))
                    : timeStamp(b, i + 4);
            packs.push_back(pack);
            i += mpeg2 ? 14 + (at(b, i + 13) & 7) : 12;
            continue;
        }
        // Reading stops quietly at anything that is not a start code, so damage shows up as
        // missing packs or a wrong size of the last one.
        if (packs.empty() || at(b, i) != 0 || at(b, i + 1) != 0 || at(b, i + 2) != 1) break;
        Packet p;
        p.id = at(b, i + 3);
        p.offset = i;
        p.size = 6 + (at(b, i + 4) << 8 | at(b, i + 5));
        // System headers, padding and private stream 2 have no PES header; their payload size
        // stays 0.
        if (p.id >= 0xBD && p.id != 0xBE && p.id != 0xBF) readPesHeader(b, p, mpeg2);
        packs.back().packets.push_back(p);
        i += p.size;
    }
    const size_t end = startCode(b, i, 0xB9) ? i + 4 : i;  // the end code closes the last pack
    for (size_t k = 0; k < packs.size(); ++k)
        packs[k].size = (k + 1 < packs.size() ? packs[k + 1].offset : end) - packs[k].offset;
    return packs;
}

// Appends to packOfByte without clearing it, so it must come in empty for its indexes to match the
// returned string.
std::string streamBytes(const std::string& b, const std::vector<Pack>& packs, uint8_t id,
                        std::vector<uint32_t>* packOfByte) {
    std::string out;
    for (size_t k = 0; k < packs.size(); ++k) {
        for (const Packet& p : packs[k].packets) {
            if (p.id != id) continue;
            out.append(b, p.payload, p.payloadSize);
            if (packOfByte)
                packOfByte->insert(packOfByte->end(), p.payloadSize, static_cast<uint32_t>(k));
        }
    }
    return out;
}

}  // namespace morvane::muxtest
