// A private temporary folder for one test, removed with everything in it.
#pragma once
#include <string>
#include <vector>

namespace kavelo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool fileExists(const std::string& path);
long long fileSize(const std::string& path);  // -1 when missing
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The names in a folder, hidden ones included, sorted.
std::vector<std::string> listFolder(const std::string& path);

}  // namespace kavelo::test
