/*
 * Writes the DVD's files either as a VIDEO_TS folder or as one image, behind the same DvdOutput
 * interface. dvdFiles sets the names, order and sizes, and the caller must then write exactly
 * those bytes in that order, since write() is never told which file it is in. The folder output
 * cuts the byte stream into files by their sizes; the image output writes its head on opening and
 * its tail in finish(). Both write to staged paths but show the final names in messages.
 */
#include "disc/dvd/dvd_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "base/progress.h"
#include "disc/dvd_authoring.h"

namespace morvane {
namespace {

// write() may take only part of the data, so this goes on from where it stopped. An interrupted
// call is tried again; a result of 0 counts as a failure, which keeps the loop from running
// forever.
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

// path is the file's staged place, shown its name on the disc's output.
int openForWriting(const std::string& path, const std::string& shown) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        postMessage("Could not open file %s: %s", shown.c_str(), systemReason(errno).c_str());
    return fd;
}

// A failed close can be the first sign that earlier writes did not reach the disk, so it is
// reported as a write error.
bool closeWritten(int fd, const std::string& path) {
    if (::close(fd) == 0) return true;
    postMessage("Could not write to file %s: %s", path.c_str(), systemReason(errno).c_str());
    return false;
}

bool makeFolder(const std::string& path, const std::string& shown) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    postMessage("Could not make the folder %s: %s", shown.c_str(), systemReason(errno).c_str());
    return false;
}

// index_ is the file being written or the next to open, fd_ is -1 between files, and written_
// counts the bytes of the open file.
class FolderOutput : public DvdOutput {
public:
    FolderOutput(std::string folder, std::string shown, std::vector<DvdFile> files)
        : folder_(std::move(folder)), shown_(std::move(shown)), files_(std::move(files)) {}
    ~FolderOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            if (fd_ < 0 && !openNext()) return false;
            // Takes no more than the current file still lacks. With files of 4096 and 2048 bytes,
            // a write of 5000 puts 4096 in the first, closes it, and puts 904 in the second.
            const size_t n = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(size), files_[index_].bytes - written_));
            if (!writeAll(fd_, data, n, shownPath())) return false;
            data += n;
            size -= n;
            written_ += static_cast<int64_t>(n);
            if (written_ == files_[index_].bytes && !closeCurrent()) return false;
        }
        return true;
    }
    // True only when every listed file was filled to its size and closed, so a stream that came up
    // short fails here.
    bool finish() override { return index_ == files_.size() && fd_ < 0; }

private:
    std::string path() const { return folder_ + "/VIDEO_TS/" + files_[index_].name; }
    std::string shownPath() const { return shown_ + "/VIDEO_TS/" + files_[index_].name; }
    bool openNext() {
        // Bytes past the end of the last file are refused.
        if (index_ >= files_.size()) return false;
        fd_ = openForWriting(path(), shownPath());
        written_ = 0;
        return fd_ >= 0;
    }
    bool closeCurrent() {
        const int fd = fd_;
        // Cleared before the close so that the destructor cannot close the same descriptor again.
        fd_ = -1;
        const bool ok = closeWritten(fd, shownPath());
        // Moves on only after closeWritten, because shownPath() reads index_ for the name in the
        // message.
        ++index_;
        return ok;
    }

    std::string folder_, shown_;
    std::vector<DvdFile> files_;
    size_t index_ = 0;
    int fd_ = -1;
    int64_t written_ = 0;
};

// Keeps no track of file borders: the head already describes where each file lies, so the bytes
// must follow the list given to layOutImage. It owns fd from construction.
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

// The folder is built in the work folder; a new output folder moves into place
// whole, an existing one gets the new VIDEO_TS exchanged for its old one (and
// AUDIO_TS if it has none) and keeps everything else.
std::unique_ptr<DvdOutput> openFolderOutput(const std::string& output, DiscFiles& staging,
                                            const std::vector<DvdFile>& files) {
    const std::string folder = staging.newFolder(output);
    if (folder.empty() || !makeFolder(folder + "/VIDEO_TS", output + "/VIDEO_TS") ||
        !makeFolder(folder + "/AUDIO_TS", output + "/AUDIO_TS"))
        return nullptr;
    struct stat info {};
    // stat follows a link, so an output that links to an existing folder keeps that folder and
    // only its contents are replaced.
    if (::stat(output.c_str(), &info) != 0) {
        staging.place(folder, output, false);
    } else {
        staging.place(folder + "/VIDEO_TS", output + "/VIDEO_TS", true);
        // lstat looks at the name itself: even a link that leads nowhere counts as an AUDIO_TS and
        // is left alone.
        if (::lstat((output + "/AUDIO_TS").c_str(), &info) != 0)
            staging.place(folder + "/AUDIO_TS", output + "/AUDIO_TS", false);
    }
    return std::make_unique<FolderOutput>(folder, output, files);
}

std::unique_ptr<DvdOutput> openImageOutput(const std::string& image, DiscFiles& staging,
                                           const std::vector<DvdFile>& files, std::time_t created) {
    ImageLayout layout = layOutImage(files, created);
    const std::string staged = staging.newFile(image);
    if (staged.empty()) return nullptr;
    const int fd = openForWriting(staged, image);
    if (fd < 0) return nullptr;
    auto output = std::make_unique<ImageOutput>(image, fd, std::move(layout.tail));
    // The head goes in before the caller's first byte. If this fails, the output's destructor
    // closes the descriptor.
    if (!output->write(layout.head.data(), layout.head.size())) return nullptr;
    return output;
}

}  // namespace

bool dvdImageWanted(const std::string& output) {
    if (output.size() < 4) return false;
    std::string end = output.substr(output.size() - 4);
    // tolower needs a value in the range of unsigned char; a plain char from a UTF-8 name may be
    // negative.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".iso";
}

std::vector<DvdFile> dvdFiles(size_t vmgBytes, int64_t vmgMenuSectors,
                              const std::vector<TitleSetFiles>& sets) {
    std::vector<DvdFile> files{{"VIDEO_TS.IFO", int64_t(vmgBytes)}};
    if (vmgMenuSectors) files.push_back({"VIDEO_TS.VOB", vmgMenuSectors * 2048});
    files.push_back({"VIDEO_TS.BUP", int64_t(vmgBytes)});
    for (size_t s = 0; s < sets.size(); ++s) {
        // Set numbers have two digits: index 8 gives VTS_09, index 9 gives VTS_10.
        const std::string stem = (s < 9 ? "VTS_0" : "VTS_") + std::to_string(s + 1);
        const int64_t ifo = int64_t(sets[s].ifoBytes), vob = sets[s].vobSectors;
        files.push_back({stem + "_0.IFO", ifo});
        if (sets[s].menuSectors) files.push_back({stem + "_0.VOB", sets[s].menuSectors * 2048});
        // A set of 1000000 sectors gives _1.VOB with 524272 and _2.VOB with the remaining 475728;
        // a set of 0 sectors gives no title VOB.
        for (int64_t done = 0, n = 1; done < vob; done += kVobFileSectors, ++n)
            files.push_back({stem + "_" + std::to_string(n) + ".VOB",
                             std::min(kVobFileSectors, vob - done) * 2048});
        // Same size as the IFO, because the authoring writes the same bytes again here.
        files.push_back({stem + "_0.BUP", ifo});
    }
    return files;
}

std::unique_ptr<DvdOutput> openDvdOutput(const std::string& output, DiscFiles& staging,
                                         const std::vector<DvdFile>& files, std::time_t created) {
    staging.announceWhenPlaced(output);
    return dvdImageWanted(output) ? openImageOutput(output, staging, files, created)
                                  : openFolderOutput(output, staging, files);
}

}  // namespace morvane
