// Private temporary files of the multiplex stage: created with mkstemp beside
// the output (or in the system temporary folder) and removed by the owner.
#pragma once
#include <string>

namespace morvane {

class TempFile {
public:
    TempFile() = default;
    ~TempFile() { remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates an empty file whose name starts with prefix, in the folder of
    // besidePath when that is writable, else in the system temporary folder.
    // The file stays open (fd()) for read and write.
    bool create(const std::string& besidePath, const char* prefix);
    void closeFd();
    void remove();  // closes and deletes; safe to call twice

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    bool tryIn(const std::string& folder, const char* prefix);

    int fd_ = -1;
    std::string path_;
};

}  // namespace morvane
