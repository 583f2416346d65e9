#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>

#include "base/progress.h"
#include "base/run_context.h"

namespace kavelo::fuzz {

MemoryFile::MemoryFile(const uint8_t* data, size_t size) {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        done += size_t(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kavelo::fuzz

// The targets link only the AVI input; its texts go nowhere, and a read
// failure marks a run of its own.
namespace morvane {
void postMessage(const char*, ...) {}
void postDiagnostic(const char*, ...) {}
EncodingRun& encodingRun() {
    static EncodingRun run;
    return run;
}
}  // namespace morvane
