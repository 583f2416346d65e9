// Process-wide state of one multiplex run, reset at its start.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/settings_record.h"
#include "mux/pack_format.h"
#include "mux/std_buffer.h"
#include "mux/stream_info.h"
#include "mux/stream_units.h"
#include "mux/temp_file.h"

namespace morvane {

enum StreamIndex { kVideo = 0, kAudio1 = 1, kAudio2 = 2, kStreamCount = 3 };

// The unit being sent, with its times in ticks (offsets included).
struct CurrentUnit {
    uint32_t length = 0;
    uint16_t type = 0;
    uint16_t flags = 0;
    uint16_t insertOffset = 0;
    uint16_t headerBytes = 0;
    uint32_t gopOffset = 0;
    uint32_t prependBytes = 0;  // stored sequence header placed before the unit
    double dts = 0, pts = 0;
    double rawPts = 0;  // as scanned, for the start and stop times
    bool pointChecked = false;
};

struct MuxStream {
    bool present = false;
    std::string fileName, unitsName;
    int file = -1;
    FILE* units = nullptr;
    CurrentUnit unit;
    bool haveUnit = false;
    bool fresh = false;
    uint32_t bytesLeft = 0;
    bool firstPacket = true;
    bool sentInFile = false;
    StdBuffer buffer;
    int32_t capacity = 0;
    uint8_t streamId = 0, subStreamId = 0, bufferScale = 0;
    uint16_t bufferSize = 0;
    bool ac3 = false;
    bool lpcm = false;
    uint64_t bytesSent = 0;  // of the stream, before the current packet (LPCM headers)
    double rate = 0;  // bytes/s
    double delay = 0, offset = 0, frameTicks = 0;
    uint32_t underflows = 0;
};

enum class MuxPoint { None, Split, Start, Stop };

struct MuxState {
    SettingsRecord s{};
    bool mpeg2 = false;
    uint32_t streamSet = 0;
    MuxStream streams[kStreamCount];
    VideoStreamInfo video;
    AudioStreamInfo audio[2];
    uint32_t unitTotal = 0, unitsRead = 0;
    int lastPercent = -1;

    uint32_t muxRate = 0;
    int32_t payload = 0;  // P
    double sectorsPerSecond = 0, sectorTicks = 0;
    double startOffset = 0;  // O
    double scr = 0, videoLead = 0;
    int64_t scrSlots = 0;  // sector times since the clock (re)started: scr = O + scrSlots x Ts
    uint32_t packCounter = 0;
    bool sectorWritten = false;
    bool systemHeaderPending = true;
    bool navigationDue = false;
    bool brokenLinkDue = false;
    bool outputOn = true;
    bool finished = false;

    double splitSize = 0, startTimeMs = 0, stopTimeMs = 0;
    MuxPoint point = MuxPoint::None;
    double pointTime = 0;
    bool endCodeDue = false;

    std::string baseProgramName;  // as given; split files get numbers
    std::string programName;      // the file being written
    int programFile = -1;
    int fileNumber = 0;
    double fileBytes = 0;
    TempFile* scanFile = nullptr;                 // I-picture sector indices (SuperVCD)
    uint32_t totalUnderflows[kStreamCount] = {};  // summed over all files

    Bytes data, sector;
};

MuxState& muxState();

}  // namespace morvane
