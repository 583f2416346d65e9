/*
 * Carries a program file from its name to its closing: it opens the file, writes bytes to it, adds
 * the end code, reports underflows and has the scan offsets filled in. The open descriptor, its
 * name and the counters live in MuxState. openProgramFile must succeed before any bytes are
 * written, and finishProgramFile must close that file before the next one of a split is opened.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/interleaver_steps.h"
#include "mux/scan_offsets.h"

namespace morvane {

// Succeeds without writing while output is off. Otherwise it loops until every byte is out, since
// write may take only part of them; a failure also sets writeError on the encoding run.
bool writeProgramBytes(MuxState& m, const Bytes& bytes) {
    if (!m.outputOn) return true;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(m.programFile, p, left);
        // The call was interrupted before it wrote anything, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            encodingRun().writeError = true;
            postMessage("Unable to write to program file %s: %s.", m.programName.c_str(),
                        systemReason(n < 0 ? errno : 0).c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

bool writeProgramEnd(MuxState& m) {
    const int32_t type = m.s.muxType;
    Bytes end;
    if (type == 1 || type == 3 || type == 4) {
        // The closing pack is stamped one sector time after the current clock, plus any videoLead
        // left by writeVideoPacket.
        PackHeader pack = MakePackHeader(m.scr + m.videoLead + m.sectorTicks, m.muxRate, m.mpeg2);
        MakeProgramEndSector(pack, m.mpeg2, m.payload, end);
    } else {
        end = {0, 0, 1, 0xB9};
    }
    return writeProgramBytes(m, end);
}

void reportUnderflows(MuxState& m) {
    const char* texts[3] = {"    %u video underflows (SCR >= PTS or DTS)",
                            "    %u audio 1 underflows (SCR >= PTS)",
                            "    %u audio 2 underflows (SCR >= PTS)"};
    bool any = false;
    for (int i = 0; i < kStreamCount; ++i) {
        const uint32_t n = m.streams[i].underflows;
        m.totalUnderflows[i] += n;
        if (n == 0) continue;
        any = true;
        postDiagnostic(texts[i], n);
    }
    if (!any) return;
    postDiagnostic(" ");
    postDiagnostic("    NOTE: The resulting file may not play back correctly.");
    if (m.s.muxType == 1 || m.s.muxType == 3) {
        postDiagnostic("    Try reducing the video bitrate or increasing the video and");
        postDiagnostic("    audio startup delays.");
    } else {
        postDiagnostic("    Try increasing the mux rate.");
    }
}

}  // namespace

// Replaces the first "00" in the file name, or else puts the number before the extension, or at
// the end if there is none. With number 3, "Movie00.mpg" and "Movie.mpg" both become
// "movie03.mpg". Numbers from 100 up take three digits.
std::string numberedProgramName(const std::string& name, int number) {
    // Only the file name is lower-cased: folder names are case-sensitive here.
    std::string lower = name;
    std::string::size_type slash = lower.rfind('/');
    std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    for (size_t i = base; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    std::string::size_type marker = lower.find("00", base);
    if (marker != std::string::npos) return lower.replace(marker, 2, digits);
    std::string::size_type dot = lower.rfind('.');
    // A dot before the file name belongs to a folder: "/a.b/clip" becomes "/a.b/clip03".
    if (dot == std::string::npos || dot < base) return lower + digits;
    return lower.substr(0, dot) + digits + lower.substr(dot);
}

bool openProgramFile(MuxState& m) {
    m.programName =
        m.s.muxOption10 ? numberedProgramName(m.baseProgramName, m.fileNumber) : m.baseProgramName;
    const char* name = m.programName.c_str();
    m.programFile = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m.programFile < 0) {
        postMessage("Unable to open program file %s: %s.", name, systemReason(errno).c_str());
        return false;
    }
    // fileBytes is compared with splitSize, so a numbered later file must count from zero.
    if (m.fileNumber > 0) m.fileBytes = 0;
    return true;
}

bool finishProgramFile(MuxState& m, bool last) {
    if (m.s.muxOption8 && (last || m.s.muxOption14) && !writeProgramEnd(m)) return false;
    reportUnderflows(m);
    postDiagnostic("  Finished multiplexing %s", m.programName.c_str());
    // This runs before the close, while programFile is still open. The sector list is then both
    // truncated and rewound: truncation leaves the file offset alone, and without the seek the
    // next write would leave a gap of zeros.
    if (m.s.svcdScanOffsets && m.scanFile) {
        setProgressSpan(90, 100);
        if (!ComputeScanOffsets(m.video)) return false;
        // The next file of a split starts a new list of I-picture sectors.
        if (ftruncate(m.scanFile->fd(), 0) != 0 || lseek(m.scanFile->fd(), 0, SEEK_SET) != 0) {
            postMessage("Unable to write to SVCD temporary file %s.", m.scanFile->path().c_str());
            return false;
        }
    }
    ::close(m.programFile);
    m.programFile = -1;
    return true;
}

}  // namespace morvane
