#include "disc/dvd/dvd_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/progress.h"

namespace morvane {
namespace {

bool writeAll(int fd, const uint8_t* data, size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            postMessage("Could not write to file %s: %s", name.c_str(),
                        systemReason(n < 0 ? errno : 0).c_str());
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int openForWriting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        postMessage("Could not open file %s: %s", path.c_str(), systemReason(errno).c_str());
    return fd;
}

bool closeWritten(int fd, const std::string& path) {
    if (::close(fd) == 0) return true;
    postMessage("Could not write to file %s: %s", path.c_str(), systemReason(errno).c_str());
    return false;
}

bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    postMessage("Could not make the folder %s: %s", path.c_str(), systemReason(errno).c_str());
    return false;
}

class FolderOutput : public DvdOutput {
public:
    FolderOutput(std::string folder, std::vector<DvdFile> files)
        : folder_(std::move(folder)), files_(std::move(files)) {}
    ~FolderOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            if (fd_ < 0 && !openNext()) return false;
            const size_t n = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(size), files_[index_].bytes - written_));
            if (!writeAll(fd_, data, n, path())) return false;
            data += n;
            size -= n;
            written_ += static_cast<int64_t>(n);
            if (written_ == files_[index_].bytes && !closeCurrent()) return false;
        }
        return true;
    }
    bool finish() override { return index_ == files_.size() && fd_ < 0; }

private:
    std::string path() const { return folder_ + "/VIDEO_TS/" + files_[index_].name; }
    bool openNext() {
        if (index_ >= files_.size()) return false;
        fd_ = openForWriting(path());
        written_ = 0;
        return fd_ >= 0;
    }
    bool closeCurrent() {
        const int fd = fd_;
        fd_ = -1;
        const bool ok = closeWritten(fd, path());
        ++index_;
        return ok;
    }

    std::string folder_;
    std::vector<DvdFile> files_;
    size_t index_ = 0;
    int fd_ = -1;
    int64_t written_ = 0;
};

class ImageOutput : public DvdOutput {
public:
    ImageOutput(std::string path, int fd, std::vector<uint8_t> tail)
        : path_(std::move(path)), fd_(fd), tail_(std::move(tail)) {}
    ~ImageOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(const uint8_t* data, size_t size) override {
        return writeAll(fd_, data, size, path_);
    }
    bool finish() override {
        if (!writeAll(fd_, tail_.data(), tail_.size(), path_)) return false;
        const int fd = fd_;
        fd_ = -1;
        return closeWritten(fd, path_);
    }

private:
    std::string path_;
    int fd_;
    std::vector<uint8_t> tail_;
};

// A disc written over an older one: the older one's IFOs, BUPs and VOBs go,
// so that no VOB of it stays beside the new ones.
void removeOlderDisc(const std::string& videoTs) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(videoTs, error)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
        const bool disc = name.rfind("VTS_", 0) == 0 || name.rfind("VIDEO_TS.", 0) == 0;
        if (disc && (ext == ".VOB" || ext == ".IFO" || ext == ".BUP"))
            std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

std::vector<DvdFile> dvdFiles(size_t vmgBytes, const std::vector<TitleSetFiles>& sets) {
    std::vector<DvdFile> files{{"VIDEO_TS.IFO", int64_t(vmgBytes)},
                               {"VIDEO_TS.BUP", int64_t(vmgBytes)}};
    for (size_t s = 0; s < sets.size(); ++s) {
        const std::string stem = (s < 9 ? "VTS_0" : "VTS_") + std::to_string(s + 1);
        const int64_t ifo = int64_t(sets[s].ifoBytes), vob = sets[s].vobSectors;
        files.push_back({stem + "_0.IFO", ifo});
        for (int64_t done = 0, n = 1; done < vob; done += kVobFileSectors, ++n)
            files.push_back({stem + "_" + std::to_string(n) + ".VOB",
                             std::min(kVobFileSectors, vob - done) * 2048});
        files.push_back({stem + "_0.BUP", ifo});
    }
    return files;
}

std::unique_ptr<DvdOutput> openFolderOutput(const std::string& folder,
                                            const std::vector<DvdFile>& files) {
    if (!makeFolder(folder) || !makeFolder(folder + "/VIDEO_TS") ||
        !makeFolder(folder + "/AUDIO_TS"))
        return nullptr;
    removeOlderDisc(folder + "/VIDEO_TS");
    return std::make_unique<FolderOutput>(folder, files);
}

std::unique_ptr<DvdOutput> openImageOutput(const std::string& image,
                                           const std::vector<DvdFile>& files, std::time_t created) {
    ImageLayout layout = layOutImage(files, created);
    const int fd = openForWriting(image);
    if (fd < 0) return nullptr;
    auto output = std::make_unique<ImageOutput>(image, fd, std::move(layout.tail));
    if (!output->write(layout.head.data(), layout.head.size())) return nullptr;
    return output;
}

}  // namespace morvane
