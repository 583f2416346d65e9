/*
 * Positions the pack reader by pack number and drains the sink's buffered sectors to its
 * descriptor, resuming after partial writes.
 */
#include "disc/cd/sector_sink.h"

#include <unistd.h>

#include <cerrno>

namespace morvane::disc {

bool PackReader::seek(uint32_t index) {
    return f_ && fseeko(f_, off_t(index) * kForm2DataSize, SEEK_SET) == 0;
}

bool SectorSink::flush() {
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed_ = true;
        else
            done += size_t(n);
    }
    // Emptied after a failure too; failed_ stays set, so later flushes write nothing and report
    // false.
    buffer_.clear();
    return !failed_;
}

}  // namespace morvane::disc
