/*
 * Builds a program stream by deciding, sector by sector, which elementary stream goes next.
 * runMultiplexCore fills the shared MuxState, opens the streams, derives rates and sizes and
 * applies start-up delays; mainLoop then repeats clock step, readiness check and write until the
 * units run out or a stop point is reached. The clock m.scr drives the choice: a stream is
 * normally ready when its decoder buffer has room and its next time stamp is near enough. Start,
 * split and stop points go through changeFile once the audio has caught up.
 */
#include "mux/interleaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/interleaver_steps.h"
#include "mux/stream_scan.h"

namespace morvane {
namespace {

// Times are in 27 MHz ticks, so 18900000 / 27000000 = 0.7 s. Each window limits how far ahead of
// its time stamp a stream is normally sent.
constexpr double kVideoWindow = 18900000;  // 0.7 s
constexpr double kAudioWindow = 2700000;   // 0.1 s

const char* const kUnitsOpenErrors[3] = {"Unable to open video units file %s.",
                                         "Unable to open audio units file %s.",
                                         "Unable to open secondary audio units file %s."};
const char* const kUnitsReadErrors[3] = {"Unable to read from video units file %s.",
                                         "Unable to read from audio units file %s.",
                                         "Unable to read from secondary audio units file %s."};
const char* const kFileOpenErrors[3] = {"Unable to open video file %s.",
                                        "Unable to open audio file %s.",
                                        "Unable to open secondary audio file %s."};

void describeStreams(MuxState& m) {
    const SettingsRecord& s = m.s;
    MuxStream& v = m.streams[kVideo];
    v.streamId = 0xE0;
    v.bufferScale = 1;
    v.bufferSize = static_cast<uint16_t>(s.videoBufferKb);
    v.buffer.reset(s.videoBufferKb * 1024.0);
    const int32_t kb[2] = {s.audioBufferKb, s.audio2BufferKb};
    for (int i = 0; i < 2; ++i) {
        MuxStream& a = m.streams[kAudio1 + i];
        const AudioStreamInfo& info = m.audio[i];
        a.ac3 = isAc3(info);
        a.lpcm = isLpcm(info);
        const bool privateStream = a.ac3 || a.lpcm;
        // AC3 and LPCM both travel as private stream 0xBD and are told apart by the sub-stream id,
        // 0x80 or 0xA0 plus the index. MPEG audio gets 0xC0 or 0xC1.
        a.streamId = privateStream ? 0xBD : static_cast<uint8_t>(0xC0 + i);
        a.subStreamId = static_cast<uint8_t>((a.lpcm ? 0xA0 : 0x80) + i);
        a.bufferScale = privateStream ? 1 : 0;
        // Scale 1 counts the buffer in units of 1024 bytes and scale 0 in units of 128, hence the
        // factor 8: a 4 KB MPEG audio buffer is stored as 32.
        a.bufferSize = static_cast<uint16_t>(privateStream ? kb[i] : kb[i] * 8);
        a.buffer.reset(kb[i] * 1024.0);
        if (a.present) {
            // 1 kbit/s is 125 bytes/s, so 192 becomes 24000.
            a.rate = audioKbitRate(info) * 125.0;
            a.frameTicks = audioFrameTicks(info);
        }
    }
}

bool openStreams(MuxState& m) {
    for (int i = 0; i < kStreamCount; ++i) {
        MuxStream& st = m.streams[i];
        if (!st.present) continue;
        st.file = ::open(st.fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (st.file < 0) {
            postMessage(kFileOpenErrors[i], st.fileName.c_str());
            return false;
        }
        st.units = std::fopen(st.unitsName.c_str(), "rb");
        if (!st.units) {
            postMessage(kUnitsOpenErrors[i], st.unitsName.c_str());
            return false;
        }
    }
    // Loads the first unit of each present stream, because the start time check, the delays and
    // the first readiness test all look at st.unit.
    for (int i : {kAudio1, kAudio2, kVideo}) {
        MuxStream& st = m.streams[i];
        if (st.present && !readNextUnit(st)) {
            postMessage(kUnitsReadErrors[i], st.unitsName.c_str());
            return false;
        }
    }
    m.unitsRead = 0;
    return true;
}

double videoRate(const MuxState& m) {
    const VideoStreamInfo& v = m.video;
    // These rates count units of 400 bits/s, so 50 turns them into bytes/s. Option 0 prefers
    // bitRate and falls back to the computed maximum when it is zero.
    switch (m.s.muxOption2) {
        case 0:
            return (v.bitRate ? v.bitRate : v.computedMaximumRate) * 50.0;
        case 1:
            return v.computedAverageRate * 50.0;
        default:
            return v.computedMaximumRate * 50.0;
    }
}

bool computeRatesAndSizes(MuxState& m) {
    const SettingsRecord& s = m.s;
    MuxStream& v = m.streams[kVideo];
    if (v.present) v.rate = videoRate(m);
    double dataRate = 0;
    int absent = 0;
    for (const MuxStream& st : m.streams) {
        if (st.present) dataRate += st.rate;
        absent += st.present ? 0 : 1;
    }
    // Kept at 1 or more because the packet capacity is divided by it.
    const int32_t ppp = std::max(1, s.packetsPerPack);
    // With muxOption1 the 57 or 51 bytes cover a pack header (14 or 12), one packet header (22 or
    // 18) and a system header of 12 bytes plus 3 per stream, so each absent stream gives 3 back.
    // Without it, a 2048-byte MPEG-2 sector with one packet leaves 2048 - 22 - 14 = 2012.
    if (s.muxOption1)
        m.payload = s.sectorSize - (m.mpeg2 ? 57 : 51) + 3 * absent;
    else
        m.payload = s.sectorSize - ppp * (m.mpeg2 ? 22 : 18) - (m.mpeg2 ? 14 : 12);
    v.capacity = m.payload / ppp;
    for (int i : {kAudio1, kAudio2}) {
        MuxStream& a = m.streams[i];
        // With a video capacity of 2012 and a type other than 1, MPEG audio gets 2017 and AC3 gets
        // 2013.
        a.capacity = (s.muxType == 1 ? v.capacity - 15 : v.capacity + 5) - (a.ac3 ? 4 : 0);
        if (a.lpcm) a.capacity -= 7;  // its header after the sub-stream id
    }
    if (m.payload <= 0 || s.sectorSize > 65536 || v.capacity <= 21) {
        postMessage("Invalid sector size %d for multiplexing.", s.sectorSize);
        return false;
    }
    // Scales the data rate up by the share of each sector lost to headers. 200000 bytes/s in
    // 2048-byte sectors with 2012 of payload needs 203579 bytes/s, which rounds up to a mux rate
    // of 4072 units of 50 bytes/s.
    const double computedRate = std::ceil(dataRate * s.sectorSize / m.payload);
    const uint32_t computedMux = static_cast<uint32_t>(std::ceil(computedRate * 0.02));
    m.muxRate = s.muxRate > 0 ? static_cast<uint32_t>(s.muxRate) : computedMux;
    if (s.muxRate > 0 && m.muxRate < computedMux)
        postDiagnostic(
            "    NOTE: Mux rate may be too low for data rate, watch for PTS/DTS "
            "underflows.");
    // Type 1 at rate 3528 is pinned to 75 sectors per second, whatever the sector size; otherwise
    // the rate is rounded down to whole sectors.
    m.sectorsPerSecond =
        s.muxType == 1 && m.muxRate == 3528 ? 75 : std::floor(m.muxRate * 50.0 / s.sectorSize);
    // The mux rate field of a pack header has 22 bits, and the next step divides by
    // sectorsPerSecond.
    if (m.sectorsPerSecond < 1 || m.muxRate >= (1u << 22)) {
        postMessage("Invalid mux rate %u for sectors of %d bytes.", m.muxRate, s.sectorSize);
        return false;
    }
    m.sectorTicks = kTicksPerSecond / m.sectorsPerSecond;
    // A buffer smaller than one packet could never accept a packet.
    for (const MuxStream& st : m.streams) {
        if (st.present && st.buffer.freeSpace() < st.capacity) {
            postMessage("Decoder buffer of stream 0x%02X is smaller than one packet.", st.streamId);
            return false;
        }
    }
    // muxOption10 is in MiB, and one second of stream is taken off it: 700 at rate 3528 gives
    // 734003200 - 176400 = 733826800 bytes.
    m.splitSize = s.muxOption10 > 0 ? s.muxOption10 * 1048576.0 - m.muxRate * 50.0 : 0;
    m.startTimeMs = s.muxOption11 * 1000.0;
    m.stopTimeMs = s.muxOption12 * 1000.0;
    const double totalMs = toTicks(m.video.latestPts) / kTicksPerMs;
    if (v.present && m.startTimeMs > totalMs) {
        postMessage("Mux start time is greater than the total time %u seconds.",
                    static_cast<unsigned>(totalMs / 1000));
        return false;
    }
    // When the first picture lies before the start time, the run begins with output off, and
    // writeProgramBytes writes nothing until changeFile turns it on.
    m.outputOn = !(v.present && m.startTimeMs > 0 && v.unit.rawPts / kTicksPerMs < m.startTimeMs);
    return true;
}

// The SCR is always the exact product of whole sector times, never a running sum.
void setClock(MuxState& m, int64_t slots) {
    m.scrSlots = slots;
    m.scr = m.startOffset + static_cast<double>(slots) * m.sectorTicks;
}

// Works out how long the first unit of each stream takes to send and delays the time stamps by
// that much, so the data can arrive before it is decoded.
void applyDelays(MuxState& m) {
    const SettingsRecord& s = m.s;
    double sectors = 0;
    for (const MuxStream& st : m.streams) {
        // Fractions are summed before rounding up, so 2.4 and 0.3 sectors count as 3, not 4.
        if (st.present && st.haveUnit) sectors += static_cast<double>(st.unit.length) / st.capacity;
    }
    double d = std::ceil(sectors) * s.sectorSize / (m.muxRate * 50.0) * kTicksPerSecond;
    // Allows for the opening sector, which mainLoop writes before any stream data unless
    // muxOption1 is set.
    if (!s.muxOption1) d += m.sectorTicks;
    // On the 90 kHz grid, so that an offset time stamp is rounded only once.
    d = std::round(d / 300) * 300;
    const int32_t timing[3] = {s.muxTiming2, s.muxTiming3, s.muxTiming4};
    m.startOffset = s.muxTiming1 * kTicksPerMs;
    setClock(m, 0);
    for (int i = 0; i < kStreamCount; ++i) {
        MuxStream& st = m.streams[i];
        // A timing value in milliseconds replaces the computed delay. Zero selects the computed
        // one, so it cannot be used to ask for no delay.
        st.delay = timing[i] ? timing[i] * kTicksPerMs : d;
        st.offset = m.startOffset + st.delay;
        // openStreams read these units before the offsets were known, so they are shifted here.
        st.unit.pts += st.offset;
        st.unit.dts += st.offset;
    }
    // Counts the start offset as if it had been filled with sectors: 1000 ms at 75 sectors of 2324
    // bytes gives 174300.
    m.fileBytes = s.muxTiming1 * static_cast<double>(s.sectorSize) * m.sectorsPerSecond / 1000;
}

void reportRates(const MuxState& m, bool computed) {
    const char* names[3] = {"    Video stream data rate : %d bytes/sec (%d bits/sec)",
                            "    Audio stream 1 data rate : %d bytes/sec (%d bits/sec)",
                            "    Audio stream 2 data rate : %d bytes/sec (%d bits/sec)"};
    postDiagnostic(" ");
    postDiagnostic("  Multiplexing information");
    double dataRate = 0;
    for (int i = 0; i < kStreamCount; ++i) {
        const MuxStream& st = m.streams[i];
        if (!st.present) continue;
        dataRate += st.rate;
        postDiagnostic(names[i], static_cast<int>(st.rate), static_cast<int>(st.rate * 8));
    }
    if (computed) {
        int overhead = static_cast<int>(m.muxRate * 50.0 - dataRate);
        postDiagnostic("    Overhead data rate : %d bytes/sec (%d bits/sec)", overhead,
                       overhead * 8);
    }
    postDiagnostic("    Total data rate : %d bytes/sec (%d bits/sec)",
                   static_cast<int>(m.muxRate * 50), static_cast<int>(m.muxRate * 400));
}

void reportMuxProgress(MuxState& m) {
    int percent = m.unitTotal ? static_cast<int>(100.0 * m.unitsRead / m.unitTotal) : 0;
    // Reports only when the whole percentage changes, which keeps the hook from being called for
    // each sector.
    if (percent == m.lastPercent) return;
    m.lastPercent = percent;
    char status[96];
    std::snprintf(status, sizeof status, "Multiplexing: %d%% - %d of %d  A/V units.", percent,
                  static_cast<int>(m.unitsRead), static_cast<int>(m.unitTotal));
    reportProgress(status, std::min(percent, 99));
}

// Skips idle time in variable-rate streams while the video is far ahead,
// without passing the moment the next audio unit is due.
void advanceClock(MuxState& m) {
    // resetFileState clears this flag, so the first sector of a new file goes out at exactly the
    // clock changeFile has set.
    if (!m.sectorWritten) return;
    const double ts = m.sectorTicks;
    setClock(m, m.scrSlots + 1);
    if (!m.s.muxOption7 || m.videoLead <= 0) return;
    // The lead in whole sector times.
    int64_t lead = static_cast<int64_t>(std::floor(m.videoLead / ts)) - 1;
    if (lead < 1) lead = 0;
    auto leadScr = [&](int64_t slots) { return m.startOffset + (m.scrSlots + slots) * ts; };
    for (int i : {kAudio1, kAudio2}) {
        const MuxStream& a = m.streams[i];
        if (!a.present || !a.haveUnit) continue;
        const double due = nextAudioPts(a) - kAudioWindow;
        // Steps back to the last sector time not past the due moment, then one forward, where
        // readiness() will find the audio due. With a lead of 6 and audio due 3.5 sectors ahead,
        // it falls to 3 and ends at 4.
        if (due < leadScr(lead)) {
            while (leadScr(lead) > due) --lead;
            ++lead;
        }
    }
    if (lead > 0) {
        setClock(m, m.scrSlots + lead);
        m.videoLead -= static_cast<double>(lead) * ts;
    } else {
        m.videoLead = 0;
    }
}

// A stream that has run out counts as reached, or it would hold up the point forever. Otherwise
// its current unit must be unbegun, so that no audio frame is cut in two by a file change.
bool audioReached(const MuxState& m, const MuxStream& a) {
    return !a.haveUnit || (a.fresh && a.unit.pts >= m.pointTime);
}

// Which streams may send a packet at the current clock; audio[0] stands for kAudio1 and audio[1]
// for kAudio2.
struct Readiness {
    bool video = false;
    bool audio[2] = {false, false};
};

Readiness readiness(MuxState& m) {
    Readiness r;
    const bool pending = m.point != MuxPoint::None;
    // While a point is pending the buffers are cleaned for a time 0.1 s ahead, so the remaining
    // audio is tested against that later state.
    for (MuxStream& st : m.streams) st.buffer.clean(pending ? m.scr + kAudioWindow : m.scr);
    const MuxStream& v = m.streams[kVideo];
    // Video stops as soon as a point is pending, which leaves the sectors to the audio still
    // catching up.
    r.video = !pending && v.present && v.haveUnit && v.buffer.freeSpace() >= v.capacity &&
              v.unit.dts - m.scr < kVideoWindow;
    for (int i = 0; i < 2; ++i) {
        const MuxStream& a = m.streams[kAudio1 + i];
        if (!a.present || !a.haveUnit || a.buffer.freeSpace() < a.capacity) continue;
        // With a point pending, audio is sent regardless of the clock until it reaches the point.
        // Otherwise it must be due within 0.1 s, or have sent nothing in this file although the
        // clock is past 0.1 s.
        if (pending)
            r.audio[i] = !audioReached(m, a);
        else
            r.audio[i] =
                nextAudioPts(a) - m.scr < kAudioWindow || (m.scr > kAudioWindow && !a.sentInFile);
    }
    return r;
}

// Picks one action per round: second audio first, then first audio, then video. Audio goes ahead
// because its window is much shorter than that of video.
bool writeRound(MuxState& m, const Readiness& r, bool forced, bool newPack) {
    MuxStream& a1 = m.streams[kAudio1];
    MuxStream& a2 = m.streams[kAudio2];
    if (r.audio[1]) return writeAudioPacket(m, a2, newPack);
    if (r.audio[0] || forced) return writeAudioPacket(m, a1, newPack);
    if (!r.video) {
        // Without muxOption7 an idle sector time must still be filled, so padding is written. With
        // it, the round writes nothing.
        if (!m.s.muxOption7) return writePaddingSector(m, m.streams[kVideo].capacity, newPack);
        return true;
    }
    const MuxStream& v = m.streams[kVideo];
    if (m.s.muxType == 4 && m.navigationDue && v.fresh && v.unit.type == kPictureI) {
        m.navigationDue = false;
        return writeNavigationPack(m);
    }
    return writeVideoPacket(m, newPack);
}

bool allAudioReached(const MuxState& m) {
    for (int i : {kAudio1, kAudio2}) {
        const MuxStream& a = m.streams[i];
        if (a.present && !audioReached(m, a)) return false;
    }
    return true;
}

void resetFileState(MuxState& m) {
    for (MuxStream& st : m.streams) {
        st.buffer.release();
        st.firstPacket = true;
        st.sentInFile = false;
        st.underflows = 0;
    }
    m.systemHeaderPending = true;
    m.packCounter = 0;
    m.sectorWritten = false;
    m.brokenLinkDue = m.s.muxOption15 != 0;
}

// Moves every stream's time line so that the point lands on the video's
// start-up delay; the clock starts again at the offset.
void restartClock(MuxState& m) {
    // With no start offset, a video delay of 0.5 s and a point at 60.5 s, the shift is 60 s and
    // the point moves to 0.5 s. All streams move by the same amount, so they stay in step.
    const double shift = m.pointTime - m.startOffset - m.streams[kVideo].delay;
    for (MuxStream& st : m.streams) {
        st.offset -= shift;
        st.unit.pts -= shift;
        st.unit.dts -= shift;
    }
    setClock(m, 0);
    m.videoLead = 0;
}

// Acts on the pending point: a stop ends the run, a split closes this file and opens the next, and
// a start point turns the output on.
bool changeFile(MuxState& m) {
    const MuxPoint point = m.point;
    m.point = MuxPoint::None;
    if (point == MuxPoint::Stop) {
        m.finished = true;
        return true;
    }
    if (point == MuxPoint::Split) {
        if (!finishProgramFile(m, false)) return false;
        ++m.fileNumber;
        if (!openProgramFile(m)) return false;
        postDiagnostic(" ");
        postDiagnostic("  Multiplexing file %s", m.programName.c_str());
    } else {
        m.outputOn = true;
    }
    // With muxOption13 the time stamps start afresh after the point; otherwise the clock runs on
    // by one sector.
    if (m.s.muxOption13)
        restartClock(m);
    else
        setClock(m, m.scrSlots + 1);
    resetFileState(m);
    // Each file must be decodable on its own.
    MuxStream& v = m.streams[kVideo];
    if (v.present && v.haveUnit) prependSequenceHeader(m, v);
    return true;
}

bool mainLoop(MuxState& m) {
    MuxStream& v = m.streams[kVideo];
    while (anyUnitsLeft(m) && !m.finished) {
        // The point waits here until every present audio stream has caught up with it.
        if (m.point != MuxPoint::None && allAudioReached(m)) {
            if (!changeFile(m)) return false;
            if (m.finished) break;
        }
        // A cancel returns false like an error, so runMultiplexCore skips finishProgramFile but
        // still closes the streams.
        if (cancelRequested()) return false;
        reportMuxProgress(m);
        // In type 1, while packCounter is 3, the first audio stream is sent even if readiness()
        // did not find it due, unless the second one is ready.
        const bool forced = m.s.muxType == 1 && m.packCounter == 3 && m.streams[kAudio1].present &&
                            m.streams[kAudio1].haveUnit;
        if (m.s.muxType == 4 && v.present && v.haveUnit && v.unit.type != kPictureI)
            m.navigationDue = true;
        const int32_t ppp = std::max(1, m.s.packetsPerPack);
        // With three packets per pack, counts 0, 3 and 6 each start a new pack.
        const bool newPack = m.packCounter % ppp == 0;
        advanceClock(m);
        const Readiness r = readiness(m);
        if (m.systemHeaderPending && !m.s.muxOption1) {
            if (!(m.s.muxType == 4 ? writeNavigationPack(m) : writeOpeningSector(m))) return false;
            // The opening sector takes up this round, so the readiness found above is dropped and
            // worked out again after the clock has moved.
            continue;
        }
        if (!writeRound(m, r, forced, newPack)) return false;
    }
    return true;
}

// Each handle is tested because openStreams may have stopped halfway, and cleared so that a second
// call closes nothing twice.
void closeStreams(MuxState& m) {
    for (MuxStream& st : m.streams) {
        if (st.file >= 0) ::close(st.file);
        if (st.units) std::fclose(st.units);
        st.file = -1;
        st.units = nullptr;
        st.buffer.release();
    }
    if (m.programFile >= 0) ::close(m.programFile);
    m.programFile = -1;
}

}  // namespace

Bytes systemHeaderFor(const MuxState& m, uint32_t streamSet, bool paddingSector) {
    SystemHeaderFields f;
    f.mpeg2 = m.mpeg2;
    f.rateBound = m.muxRate;
    f.audioBound = 1;
    // Types 0 and 1 are MPEG-1, the same split that sets m.mpeg2 in runMultiplexCore.
    const bool mpeg1 = m.s.muxType <= 1;
    f.csps = mpeg1;
    f.audioLock = f.videoLock = mpeg1 || (paddingSector && m.s.muxType == 3);
    f.streamSet = streamSet;
    StdEntry* entries[3] = {&f.video, &f.audio, &f.secondAudio};
    // Fills the entries of all three streams, present or not; streamSet is passed along to
    // MakeSystemHeader.
    for (int i = 0; i < kStreamCount; ++i) {
        const MuxStream& st = m.streams[i];
        entries[i]->streamId = st.streamId;
        entries[i]->scale = st.bufferScale;
        entries[i]->size = st.bufferSize;
    }
    return MakeSystemHeader(f);
}

bool runMultiplexCore(const MuxInputs& in) {
    MuxState& m = muxState();
    // The state outlives a run, so it is reset to defaults before the new settings go in.
    m = MuxState{};
    m.s = encodingRun().params;
    m.mpeg2 = m.s.muxType >= 2;
    m.streamSet = in.streamSet;
    m.video = in.video;
    m.audio[0] = in.audio[0];
    m.audio[1] = in.audio[1];
    m.unitTotal = in.unitTotal;
    const std::string files[3] = {in.videoFile, in.audioFile, in.secondAudioFile};
    const std::string units[3] = {in.videoUnits, in.audioUnits, in.secondAudioUnits};
    const uint32_t bits[3] = {kVideoStream, kAudioStream, kSecondAudioStream};
    for (int i = 0; i < kStreamCount; ++i) {
        m.streams[i].present = (in.streamSet & bits[i]) != 0;
        m.streams[i].fileName = files[i];
        m.streams[i].unitsName = units[i];
    }
    m.baseProgramName = in.programFile;
    m.brokenLinkDue = m.s.muxOption15 != 0;
    describeStreams(m);
    TempFile scanFile;
    m.scanFile = nullptr;
    // The order matters: computeRatesAndSizes needs the first video unit that openStreams has
    // read, and applyDelays needs the capacities and sector time computed here.
    bool ok = openStreams(m) && computeRatesAndSizes(m);
    if (ok) {
        applyDelays(m);
        ok = openProgramFile(m);
    }
    if (ok && m.s.svcdScanOffsets) {
        ok = scanFile.create(m.baseProgramName, "tmp_s");
        if (!ok) postMessage("Unable to open SVCD scan offsets temporary file %s.", "tmp_s");
        m.scanFile = ok ? &scanFile : nullptr;
    }
    if (ok) {
        reportRates(m, m.s.muxRate <= 0);
        postDiagnostic(" ");
        postDiagnostic("  Multiplexing file %s", m.programName.c_str());
        ok = mainLoop(m) && finishProgramFile(m, true);
    }
    if (ok)
        postDiagnostic("Multiplexing: 100%% - %d of %d  A/V units.", static_cast<int>(m.unitsRead),
                       static_cast<int>(m.unitTotal));
    closeStreams(m);
    // scanFile is a local object, so the shared state must not keep its address after the return.
    m.scanFile = nullptr;
    return ok;
}

}  // namespace morvane
