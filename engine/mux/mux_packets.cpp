/*
 * Builds and writes one sector per call: video, audio, padding, opening or navigation.
 * readNextUnit loads a unit into its stream, sendUnitBytes moves its bytes into the shared data
 * buffer and books them in the decoder buffer, and emitPacket adds the headers; all sectors leave
 * through writeSector. A unit may span several packets, so its position is kept in MuxStream
 * between calls. A stream needs a loaded unit before its first packet, and the caller sets the
 * clock, which is only read here.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/interleaver_steps.h"
#include "mux/stream_scan.h"

namespace morvane {
namespace {

// Goes into the stream with these fixed bytes; ComputeScanOffsets fills the blocks in once the
// program file is finished.
constexpr uint8_t kScanBlock[kScanBlockBytes] = {0, 0,    1,    0xB2, 0x10, 0x0E, 0x00, 0x80, 0x80,
                                                 0, 0x80, 0x80, 0,    0x80, 0x80, 0,    0x80, 0x80};

// Appends up to n bytes of the elementary file; a short read appends less.
void readFileBytes(int file, uint32_t n, Bytes& data) {
    size_t at = data.size();
    data.resize(at + n);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(file, data.data() + at + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    // A short read is reported but does not stop the run. BuildSector measures the data actually
    // present, so the missing bytes turn into stuffing or padding and the sector keeps its size.
    if (got < n) postMessage("Error reading from an input file.");
    data.resize(at + got);
}

// Sends n bytes of the current unit. A unit is laid out as: the prepended
// sequence header, the elementary bytes with the scan block inserted at its
// offset, the rest of the elementary bytes.
void sendUnitBytes(MuxState& m, MuxStream& st, uint32_t n) {
    const CurrentUnit& u = st.unit;
    // Positions count everything the unit sends, so length must include the header and the scan
    // block. With prependBytes 100 and insertOffset 40, positions 0 to 99 come from the stored
    // header, 100 to 139 from the file, the block starts at 140, and the file continues after it.
    // An insertOffset of 0 means no block. n must not exceed bytesLeft.
    uint32_t pos = u.length - st.bytesLeft;
    const uint32_t end = pos + n;
    const uint32_t blockStart = u.prependBytes + u.insertOffset;
    while (pos < end) {
        if (pos < u.prependBytes) {
            uint32_t take = std::min(end, u.prependBytes) - pos;
            m.data.insert(m.data.end(), m.video.sequenceHeader + pos,
                          m.video.sequenceHeader + pos + take);
            pos += take;
        } else if (u.insertOffset && pos >= blockStart && pos < blockStart + kScanBlockBytes) {
            uint32_t take = std::min(end, blockStart + kScanBlockBytes) - pos;
            m.data.insert(m.data.end(), kScanBlock + (pos - blockStart),
                          kScanBlock + (pos - blockStart) + take);
            pos += take;
        } else {
            // A file read before the block must stop at its start, or the block would be skipped.
            uint32_t limit = u.insertOffset && pos < blockStart ? blockStart : u.length;
            uint32_t take = std::min(end, limit) - pos;
            readFileBytes(st.file, take, m.data);
            pos += take;
        }
    }
    st.bytesLeft -= n;
    // Video bytes are booked against the decoding time, audio bytes against the presentation time.
    st.buffer.add(n, &st == &m.streams[kVideo] ? u.dts : u.pts);
    // Sending zero bytes leaves the unit fresh, so its time stamp is still due in the next packet.
    if (n) st.fresh = false;
}

TimeStamps stampsFor(const MuxState& m, uint16_t type) {
    const int32_t option = m.s.muxOption6;
    if (type == kPictureI) return TimeStamps::PtsDts;
    if (type == kPictureP) return option == 2 ? TimeStamps::None : TimeStamps::PtsDts;
    if (type == kPictureB) return option >= 1 ? TimeStamps::None : TimeStamps::Pts;
    return TimeStamps::None;
}

// Only B pictures carry a lone PTS, so that is the time checked for them; the others are checked
// by DTS. A late stamp is counted and reported, but the packet is still written.
void checkVideoStamps(MuxState& m, MuxStream& v, const SectorRequest& r) {
    const bool b = r.stamps == TimeStamps::Pts;
    const double t = b ? r.pts : r.dts;
    if (m.scr - t > 0) {
        postDiagnostic(b ? "    video PTS (%.02fms) underflow at pack %u by %.02fms"
                         : "    video DTS (%.02fms) underflow at pack %u by %.02fms",
                       t / kTicksPerMs, m.packCounter, (m.scr - t) / kTicksPerMs);
        ++v.underflows;
    }
    if (t - m.scr > kTicksPerSecond)
        postDiagnostic("    video DTS (%.02fms) > 1 second from SCR (%.02f) at pack %u by %.02fms",
                       t / kTicksPerMs, m.scr / kTicksPerMs, m.packCounter,
                       (t - m.scr - kTicksPerSecond) / kTicksPerMs);
}

// Start, stop and split points are recognised at fresh I pictures.
bool reachesPoint(MuxState& m, MuxStream& v) {
    // pointChecked keeps a picture from triggering twice. Start is tested before stop, and stop
    // before split, so a picture that meets several gets the first. Start and stop times are
    // compared with the scanned time, without the stream offset, while pointTime includes the
    // offset because writeAudioPacket compares it with offset audio times.
    if (v.unit.type != kPictureI || v.unit.pointChecked) return false;
    v.unit.pointChecked = true;
    const double rawMs = v.unit.rawPts / kTicksPerMs;
    MuxPoint point = MuxPoint::None;
    if (!m.outputOn && rawMs >= m.startTimeMs)
        point = MuxPoint::Start;
    else if (m.stopTimeMs > 0 && rawMs >= m.stopTimeMs)
        point = MuxPoint::Stop;
    else if (m.splitSize > 0 && m.fileBytes >= m.splitSize)
        point = MuxPoint::Split;
    if (point == MuxPoint::None) return false;
    m.point = point;
    m.pointTime = v.unit.pts - v.unit.gopOffset;
    m.endCodeDue = point != MuxPoint::Start && m.s.muxOption14;
    return true;
}

SectorRequest requestFor(const MuxState& m, const MuxStream& st) {
    SectorRequest r;
    r.mpeg2 = m.mpeg2;
    r.originalCopy = m.s.muxType == 3;
    r.capacity = st.capacity;
    r.streamId = st.streamId;
    r.subStreamId = st.subStreamId;
    r.bufferScale = st.bufferScale;
    r.bufferSize = st.bufferSize;
    // For muxType 1 and 3 emitPacket leaves firstPacket set, so each of their packets carries the
    // buffer field.
    r.writeStd = st.firstPacket;
    if (st.lpcm) {
        r.lpcmUnitBytes = static_cast<int32_t>(st.unit.length);
        // Samples take two bytes, so a unit of kLpcmSamplesPerUnit * 4 bytes means two channels.
        r.lpcmChannels = static_cast<uint8_t>(st.unit.length / (kLpcmSamplesPerUnit * 2));
        // This is the offset of the packet's first byte, so it has to be taken before
        // writeAudioPacket adds the packet to bytesSent.
        r.streamOffset = st.bytesSent;
    }
    return r;
}

// The request ends up pointing at the local pack and system header, so it must not be used again
// after this returns.
bool emitPacket(MuxState& m, MuxStream& st, SectorRequest& r, bool newPack) {
    PackHeader pack;
    Bytes system;
    if (newPack) {
        pack = MakePackHeader(m.scr, m.muxRate, m.mpeg2);
        r.pack = &pack;
    }
    if (m.systemHeaderPending || m.s.muxOption1) {
        system = systemHeaderFor(m, m.streamSet, false);
        r.systemHeader = &system;
        m.systemHeaderPending = false;
    }
    BuildSector(r, m.data, m.sector);
    if (!writeSector(m, m.sector)) return false;
    st.sentInFile = true;
    if (m.s.muxType != 1 && m.s.muxType != 3) st.firstPacket = false;
    return true;
}

// Stores the sector index as four bytes, lowest first: 0x0102 is written as 02 01 00 00. Nothing
// is stored while output is off, since those sectors never reach the file.
bool recordScanSector(MuxState& m) {
    if (!m.scanFile || !m.outputOn) return true;
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(m.packCounter >> (8 * i));
    if (::write(m.scanFile->fd(), b, 4) != 4) {
        postMessage("Unable to write to SVCD temporary file %s.", m.scanFile->path().c_str());
        return false;
    }
    return true;
}

}  // namespace

void prependSequenceHeader(MuxState& m, MuxStream& v) {
    // A unit that has its own header, already got one, or is partly sent is left alone. Otherwise
    // length and bytesLeft grow by the same amount, so sendUnitBytes still starts at position 0: a
    // 5000-byte unit with a 140-byte header has 5140 in both.
    if ((v.unit.flags & kUnitHasSequenceHeader) || m.video.sequenceHeaderLength == 0 ||
        v.unit.prependBytes != 0 || !v.fresh)
        return;
    v.unit.prependBytes = m.video.sequenceHeaderLength;
    v.unit.length += v.unit.prependBytes;
    v.unit.headerBytes = static_cast<uint16_t>(v.unit.headerBytes + v.unit.prependBytes);
    v.bytesLeft += v.unit.prependBytes;
}

// The stream must be an element of muxState().streams, because its address decides whether a video
// or an audio record is read. At the end haveUnit is false, but the last unit stays in place, and
// nextAudioPts can still count on from it.
bool readNextUnit(MuxStream& st) {
    MuxState& m = muxState();
    st.haveUnit = false;
    CurrentUnit u;
    if (&st == &m.streams[kVideo]) {
        VideoUnit v;
        if (!readVideoUnit(st.units, v)) return false;
        u.length = v.length;
        u.type = v.pictureCodingType;
        u.flags = v.flags;
        u.insertOffset = v.scanInsertOffset;
        u.headerBytes = v.headerBytes;
        u.gopOffset = v.gopPresentationOffset;
        u.rawPts = toTicks(v.pts);
        u.dts = toTicks(v.dts) + st.offset;
    } else {
        AudioUnit a;
        if (!readAudioUnit(st.units, a)) return false;
        u.length = a.length;
        u.rawPts = toTicks(a.pts);
    }
    u.pts = u.rawPts + st.offset;
    st.unit = u;
    st.haveUnit = true;
    st.fresh = true;
    st.bytesLeft = u.length;
    ++m.unitsRead;
    return true;
}

// Once part of a unit has been sent, the next stamp can only belong to the following unit, one
// frame later.
double nextAudioPts(const MuxStream& st) {
    return st.fresh ? st.unit.pts : st.unit.pts + st.frameTicks;
}

bool anyUnitsLeft(const MuxState& m) {
    for (const MuxStream& st : m.streams) {
        if (st.present && st.haveUnit) return true;
    }
    return false;
}

// With output off, the sector is dropped and neither fileBytes nor packCounter moves, but
// sectorWritten is set all the same.
bool writeSector(MuxState& m, const Bytes& sector) {
    if (m.outputOn) {
        if (!writeProgramBytes(m, sector)) return false;
        m.fileBytes += static_cast<double>(sector.size());
        ++m.packCounter;
    }
    m.sectorWritten = true;
    return true;
}

bool writeVideoPacket(MuxState& m, bool newPack) {
    MuxStream& v = m.streams[kVideo];
    SectorRequest r = requestFor(m, v);
    m.data.clear();
    bool holdsIStart = false;
    if (v.fresh) {
        if (m.s.muxOption4 && v.unit.type == kPictureI) prependSequenceHeader(m, v);
        r.stamps = stampsFor(m, v.unit.type);
        // The lead is what remains of the gap from clock to DTS after 13500000 ticks, never below
        // zero: a gap of 15000000 gives 1500000, and 9000000 gives 0.
        if (m.s.muxOption7) m.videoLead = std::max(0.0, v.unit.dts - m.scr - 13500000.0);
        holdsIStart = v.unit.type == kPictureI;
    }
    if (r.stamps != TimeStamps::None) {
        r.pts = v.unit.pts;
        r.dts = v.unit.dts;
    }
    const uint32_t cap = static_cast<uint32_t>(v.capacity);
    uint32_t used = std::min(v.bytesLeft, cap);
    sendUnitBytes(m, v, used);
    const bool iStartsPacket = m.s.muxOption4 || m.s.svcdScanOffsets;
    while (used < cap && readNextUnit(v)) {
        if (v.unit.type == kPictureI && (iStartsPacket || reachesPoint(m, v))) break;
        // The stamp goes to the first unit whose header bytes and one more byte fit here. With cap
        // 2000 and 1990 used, a header of 8 fits (1999) and one of 12 does not (2003).
        if (r.stamps == TimeStamps::None && used + v.unit.headerBytes + 1 <= cap) {
            r.stamps = stampsFor(m, v.unit.type);
            r.pts = v.unit.pts;
            r.dts = v.unit.dts;
        }
        holdsIStart = holdsIStart || v.unit.type == kPictureI;
        uint32_t n = std::min(v.bytesLeft, cap - used);
        sendUnitBytes(m, v, n);
        used += n;
    }
    if (r.stamps != TimeStamps::None) checkVideoStamps(m, v, r);
    r.brokenLink = m.brokenLinkDue;
    m.brokenLinkDue = false;
    r.endCode = m.endCodeDue;
    m.endCodeDue = false;
    // The index must be stored before the packet is emitted, because writeSector then advances
    // packCounter.
    if (holdsIStart && !recordScanSector(m)) return false;
    return emitPacket(m, v, r, newPack);
}

bool writeAudioPacket(MuxState& m, MuxStream& a, bool newPack) {
    SectorRequest r = requestFor(m, a);
    m.data.clear();
    if (a.fresh) {
        r.stamps = TimeStamps::Pts;
        r.pts = a.unit.pts;
    }
    // LPCM packets carry whole sample groups; the rest is stuffing or padding.
    const uint32_t cap = static_cast<uint32_t>(a.lpcm ? a.capacity - a.capacity % 4 : a.capacity);
    // While a point is pending, audio from pointTime onwards is held for after it: with pointTime
    // 900, a unit read here at 800 is still added, and one at 900 ends the packet.
    const bool pending = m.point != MuxPoint::None;
    uint32_t used = std::min(a.bytesLeft, cap);
    sendUnitBytes(m, a, used);
    while (used < cap && readNextUnit(a)) {
        if (pending && a.unit.pts >= m.pointTime) break;
        // The stamp belongs to the first unit that begins in the packet, not to the tail of an
        // earlier one.
        if (r.stamps == TimeStamps::None) {
            r.stamps = TimeStamps::Pts;
            r.pts = a.unit.pts;
        }
        uint32_t n = std::min(a.bytesLeft, cap - used);
        sendUnitBytes(m, a, n);
        used += n;
    }
    if (r.stamps != TimeStamps::None && m.scr - r.pts > 0) {
        postDiagnostic("    audio PTS underflow at pack %u by %.02fms", m.packCounter,
                       (m.scr - r.pts) / kTicksPerMs);
        ++a.underflows;
    }
    r.zeroFill = m.s.muxOption3 ? 20 : 0;
    a.bytesSent += used;
    return emitPacket(m, a, r, newPack);
}

// capacity is the payload a video packet would hold; BuildPaddingSector adds the header size, so
// both kinds of sector come out equally long.
bool writePaddingSector(MuxState& m, int32_t capacity, bool newPack) {
    SectorRequest r;
    r.mpeg2 = m.mpeg2;
    r.capacity = capacity;
    PackHeader pack;
    Bytes system;
    if (newPack) {
        pack = MakePackHeader(m.scr, m.muxRate, m.mpeg2);
        r.pack = &pack;
    }
    if (m.s.muxOption1) {  // the payload size counts on a system header in every pack
        system = systemHeaderFor(m, m.streamSet, false);
        r.systemHeader = &system;
    }
    BuildPaddingSector(r, m.sector);
    return writeSector(m, m.sector);
}

// Opening sectors: a padding packet carrying the system header. VideoCD
// writes one per stream, each header listing only that stream.
bool writeOpeningSector(MuxState& m) {
    const bool vcd = m.s.muxType == 1;
    uint32_t listed = m.streamSet;
    bool audioSector = false;
    if (vcd) {
        // For VideoCD the pack counter tells the two opening sectors apart: with both streams, 0
        // gives the video sector and 1 the audio sector.
        const bool videoDone = m.packCounter > 0 || !(m.streamSet & kVideoStream);
        audioSector = videoDone && (m.streamSet & kAudioStream);
        listed = audioSector ? kAudioStream : (m.streamSet & kVideoStream);
    }
    PackHeader pack = MakePackHeader(m.scr, m.muxRate, m.mpeg2);
    Bytes system = systemHeaderFor(m, listed, true);
    // The packet fills the sector; the VideoCD audio sector is 20 bytes short
    // of it (or ends with the 20-byte zero fill).
    int32_t packetBytes = m.s.sectorSize - static_cast<int32_t>(pack.bytes.size()) -
                          static_cast<int32_t>(system.size()) - (audioSector ? 20 : 0);
    SectorRequest r;
    r.mpeg2 = m.mpeg2;
    r.audioOnlyPadding = audioSector;
    // Undoes the sums in BuildPaddingSector, which adds 12 or 16 header bytes and 6 for start code
    // and length. For MPEG-1, 2000 packet bytes give capacity 1982, length 1994 and 2000 in total.
    // The 5 cancels the audio reduction made there.
    r.capacity = packetBytes - (m.mpeg2 ? 22 : 18) + (audioSector ? 5 : 0);
    r.zeroFill = audioSector && m.s.muxOption3 ? 20 : 0;
    r.pack = &pack;
    r.systemHeader = &system;
    BuildPaddingSector(r, m.sector);
    if (!writeSector(m, m.sector)) return false;
    const bool moreToOpen =
        vcd && !audioSector && (m.streamSet & kVideoStream) && (m.streamSet & kAudioStream);
    // Stays true after the VideoCD video sector when an audio sector must follow.
    m.systemHeaderPending = moreToOpen;
    return true;
}

bool writeNavigationPack(MuxState& m) {
    MakeNavigationPack(m.scr, m.muxRate, m.s.sectorSize, m.s.muxOption5 != 0, m.sector);
    // The navigation pack contains a system header of its own, so none is owed to the next packet.
    m.systemHeaderPending = false;
    return writeSector(m, m.sector);
}

}  // namespace morvane
