/*
 * Checks that each stream chosen in a bit set can be opened, records its size and tests its
 * opening bytes. CheckStreamFiles takes video, first audio and second audio in turn and stops at
 * the first failure, leaving the sizes of later streams untouched.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/bit_reader.h"
#include "mux/stream_scan.h"

namespace morvane {
namespace {

bool fileSizeOf(const char* path, double& size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        postMessage("Input file %s was not found.", path);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) {
        postMessage("Error getting size of input file %s.", path);
        return false;
    }
    size = static_cast<double>(st.st_size);
    return true;
}

bool checkVideo(const char* path) {
    BitReader r;
    uint32_t code = 0;
    if (!r.open(path)) return false;
    // 0x000001B3 is the sequence header start code. It must be the first four bytes, so a file
    // with anything before it is refused.
    if (!r.readBits(32, code) || code != 0x000001B3) {
        postMessage("File %s is not a 11172-2 or 13818-2 Video stream.", path);
        return false;
    }
    return true;
}

bool checkAudio(const char* path) {
    if (encodingRun().params.lpcmAudio) return true;  // PCM has no headers to check
    BitReader r;
    uint32_t sync = 0;
    if (!r.open(path)) return false;
    // Twelve set bits at the very start are the MPEG audio sync word.
    if (r.readBits(12, sync) && sync == 0xFFF) return true;
    r.close();
    // Opening again puts the reader back at byte 0. The AC3 sync word 0x0B77 may then turn up at
    // any byte, not just the first.
    if (r.open(path) && r.seekSync(0x0B77, 16)) return true;
    postMessage("File %s is not an AC3 or MPEG Audio stream.", path);
    return false;
}

}  // namespace

bool CheckStreamFiles(uint32_t streamSet, const StreamFiles& files, StreamSizes& sizes) {
    if (streamSet & kVideoStream) {
        if (!fileSizeOf(files.video, sizes.video) || !checkVideo(files.video)) return false;
    }
    if (streamSet & kAudioStream) {
        if (!fileSizeOf(files.audio, sizes.audio) || !checkAudio(files.audio)) return false;
    }
    if (streamSet & kSecondAudioStream) {
        if (!fileSizeOf(files.secondAudio, sizes.secondAudio) || !checkAudio(files.secondAudio))
            return false;
    }
    return true;
}

}  // namespace morvane
