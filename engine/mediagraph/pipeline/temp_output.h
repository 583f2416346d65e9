// An output is written under a unique temporary name beside its target and
// moved onto the target only when the conversion succeeds; otherwise it is
// removed. A job so never touches a file it did not create.
#pragma once
#include <string>

namespace kavelo::pipeline {

class TempOutput {
public:
    TempOutput() = default;
    ~TempOutput() { discard(); }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    // Creates the temporary file (mkstemp) in the target's folder: ".name.part-XXXXXX",
    // or ".stem.part-XXXXXX.ext" with extensionLast. A target that is a symbolic
    // link stands for the file the link names. False (error() says why) when
    // the folder cannot take it. within: another folder for the temporary
    // file, on the target's file system (a disc job's work folder).
    bool create(const std::string& target, bool extensionLast = false,
                const std::string& within = {});
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }
    // Moves the finished file onto the target. With replace false an existing
    // target is kept and the move fails with EEXIST, atomically. On failure the
    // temporary file stays (discard() removes it).
    bool commit(bool replace = true);
    // Keeps the temporary file under its own name from now on.
    void keep() { path_.clear(); }
    // Removes the temporary file, if any; the target stays untouched.
    void discard();
    // errno of the last failed create or commit.
    int error() const { return error_; }

private:
    std::string path_;
    std::string target_;
    int error_ = 0;
};

// Moves from onto to, failing with EEXIST rather than replacing an existing
// to: renameat2 where the file system has it, else a hard link and the
// removal of from. 0 or -1 with errno, as rename.
int renameNoReplace(const char* from, const char* to);
// Swaps two existing names atomically (renameat2 RENAME_EXCHANGE): neither is
// ever missing. -1 with errno EINVAL where the file system cannot.
int exchangePaths(const char* first, const char* second);

}  // namespace kavelo::pipeline
