// Fixtures of the multiplexer tests: elementary streams made by ffmpeg for a
// preset, the multiplex stage run as the encoding run calls it, and a reader
// of the program file's packs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/settings_record.h"

namespace morvane::muxtest {

struct PresetCase {
    int32_t type;
    int32_t tvStandard;  // 1 PAL, 0 NTSC
    const char* name;
};

extern const PresetCase kPresets[10];

SettingsRecord presetRecord(const PresetCase& p);
int pictureWidth(const PresetCase& p);
int pictureHeight(const PresetCase& p);
int sampleRate(const PresetCase& p);

// Video (".m1v"/".m2v") and audio (".mp2") for the preset, seconds long.
bool makeStreams(const PresetCase& p, const std::string& dir, double seconds, std::string& video,
                 std::string& audio);

// Runs the multiplex stage on the streams with the preset's settings.
bool runMux(const SettingsRecord& s, const std::string& video, const std::string& audio,
            const std::string& program);

struct Packet {
    uint8_t id = 0;
    size_t offset = 0;                    // of the start code
    size_t size = 0;                      // whole packet
    size_t payload = 0, payloadSize = 0;  // elementary data (PES packets)
    bool hasPts = false, hasDts = false;
    double pts = 0, dts = 0;  // 90 kHz
};

struct Pack {
    size_t offset = 0, size = 0;
    double scr = 0;  // 90 kHz
    std::vector<Packet> packets;
};

// Splits a program stream into packs (the 4-byte end code is not a pack).
std::vector<Pack> readPacks(const std::string& bytes);
// The elementary bytes of one stream with, for each byte, its pack index.
std::string streamBytes(const std::string& bytes, const std::vector<Pack>& packs, uint8_t id,
                        std::vector<uint32_t>* packOfByte = nullptr);

}  // namespace morvane::muxtest
