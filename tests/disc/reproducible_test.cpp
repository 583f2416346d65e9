// One set of inputs gives one disc: made twice, an image, a DVD folder and a
// VideoCD's .bin and .cue are the same to the byte, and the times their file
// systems record are the newest input's (or SOURCE_DATE_EPOCH's), never the
// clock's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "disc_support.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;

// Every file under a folder by its path there, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

bool anyHolds(const std::map<std::string, std::string>& files, const std::string& text) {
    for (const auto& [name, bytes] : files)
        if (bytes.find(text) != std::string::npos) return true;
    return false;
}

// kavelo-convert --disc KIND into a fresh folder; the files made there.
std::map<std::string, std::string> makeDisc(const TempDir& dir, const std::string& run,
                                            const std::string& kind, const std::string& output,
                                            const std::string& clip) {
    fs::create_directory(dir.file(run));
    const CommandResult r = runCommand({binDir() + "/kavelo-convert", "--quiet", "--disc", kind,
                                        "-o", dir.file(run + "/" + output), clip});
    EXPECT_EQ(0, r.exitCode) << r.output;
    return filesUnder(dir.file(run));
}

TEST(ReproducibleDisc, SameInputsGiveTheSameBytesDatedByTheInputs) {
    const TempDir dir;
    const std::string clip = dir.file("clip.avi");
    ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi",
                                "-i", "sine=sample_rate=48000", "-t", "1", "-c:v", "mjpeg", "-c:a",
                                "pcm_s16le", clip}));
    const struct timespec times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, clip.c_str(), times, 0));
    struct Case {
        const char* kind;
        const char* output;
        bool dated;  // holds ISO 9660 volume dates
    } cases[] = {{"dvd", "disc.iso", true}, {"dvd", "folder", false}, {"vcd", "disc.cue", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ::unsetenv("SOURCE_DATE_EPOCH");
        const auto first =
            makeDisc(dir, std::string(c.kind) + "1-" + c.output, c.kind, c.output, clip);
        const auto second =
            makeDisc(dir, std::string(c.kind) + "2-" + c.output, c.kind, c.output, clip);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.size(), second.size());
        for (const auto& [name, bytes] : first)
            EXPECT_TRUE(second.count(name) && second.at(name) == bytes) << name << " differs";
        ::setenv("SOURCE_DATE_EPOCH", "1234567890", 1);  // 2009-02-13 23:31:30 UTC
        const auto pinned =
            makeDisc(dir, std::string(c.kind) + "3-" + c.output, c.kind, c.output, clip);
        ::unsetenv("SOURCE_DATE_EPOCH");
        if (!c.dated) continue;
        // The volume descriptor's creation time, "YYYYMMDDhhmmsscc".
        EXPECT_TRUE(anyHolds(first, "2001020304050600"));
        EXPECT_TRUE(anyHolds(pinned, "2009021323313000"));
        EXPECT_FALSE(anyHolds(pinned, "2001020304050600"));
    }
}

}  // namespace
}  // namespace kavelo::test
