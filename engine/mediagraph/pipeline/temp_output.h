// The output is written under a unique temporary name beside the target and
// renamed onto it only when the conversion succeeds; otherwise it is removed.
#pragma once
#include <string>

namespace kavelo::pipeline {

class TempOutput {
public:
    TempOutput() = default;
    ~TempOutput() { discard(); }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // Creates the temporary file (mkstemp) in the target's folder.
    bool create(const std::string& target);
    const std::string& path() const { return path_; }
    // Moves the finished file onto the target (replacing it); false when that fails.
    bool commit();
    // Removes the temporary file, if any; the target stays untouched.
    void discard();

private:
    std::string path_;
    std::string target_;
};

// True when both names lead to the same existing file.
bool sameFile(const std::string& first, const std::string& second);

}  // namespace kavelo::pipeline
