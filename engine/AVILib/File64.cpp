/*
 * Opens a regular file read-only and reads it by absolute position, so no shared file offset
 * exists between callers. BufferedScan sits on top and serves small reads from one 64 KiB block,
 * going back to readAt when a request leaves that block. System failures are thrown; end of file
 * is a short count in readAt, an exception in readExact and false in the scan.
 */
#include "AVILib/File64.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AVILib/MyError.h"

namespace morvane {

File64::File64(const char* path) {
    // Non-blocking, so that a FIFO is refused below instead of waiting for a writer.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw MyWin32Error("Couldn't open %s: %%s", errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd_);
        throw MyWin32Error("Cannot determine file size: %%s", error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw MyWin32Error("Couldn't open %s: %%s", EINVAL, path);
    }
    size_ = st.st_size;
}

int64_t File64::currentSize() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : size_;
}

File64::~File64() {
    if (fd_ >= 0) ::close(fd_);
}

size_t File64::readAt(int64_t position, void* buffer, size_t size) const {
    if (position < 0) throw MyWin32Error("File64: %%s", EINVAL);
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < size) {
        // pread may return less than asked, so the loop continues behind the bytes already stored;
        // an interrupted call is simply repeated.
        ssize_t n = ::pread(fd_, out + done, size - done, position + int64_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MyWin32Error("File64: %%s", errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

void File64::readExact(int64_t position, void* buffer, size_t size) const {
    if (readAt(position, buffer, size) != size)
        throw MyError("Failure reading file: Unexpected end of file");
}

bool BufferedScan::read(int64_t position, void* out, size_t size) {
    if (position < 0 || size > kBlock || position + int64_t(size) > file_.size()) return false;
    // A request must lie wholly inside the block. With bytes 0 to 65535 loaded, 8 bytes at 65532
    // end at 65540, so the block is reloaded from 65532.
    if (blockStart_ < 0 || position < blockStart_ ||
        position + int64_t(size) > blockStart_ + int64_t(blockBytes_)) {
        blockStart_ = position;
        blockBytes_ = file_.readAt(position, block_, kBlock);
        if (blockBytes_ < size) return false;
    }
    std::memcpy(out, block_ + (position - blockStart_), size);
    return true;
}

}  // namespace morvane
