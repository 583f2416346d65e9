#include "stage_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"

namespace kavelo::cli {
namespace {

using kavelo::test::TempDir;
using kavelo::test::writeFile;

// A descriptor opened for the life of the object.
class OpenFile {
public:
    OpenFile(const std::string& path, int flags)
        : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    int fd_;
};

TEST(StageProbe, SeesOnlyFilesOpenForWriting) {
    TempDir dir;
    const std::string path = dir.file("clip.m2v");
    writeFile(path, "video");
    EXPECT_FALSE(openForWriting(path));
    {
        OpenFile reading(path, O_RDONLY);
        EXPECT_FALSE(openForWriting(path));
    }
    for (int flags : {O_WRONLY, O_RDWR}) {
        OpenFile writing(path, flags);
        EXPECT_TRUE(openForWriting(path)) << flags;
        EXPECT_FALSE(openForWriting(dir.file("clip.mp2")));
    }
    EXPECT_FALSE(openForWriting(path));
}

// The stream being written names the stage; with none, the stage order of the
// job does: the sound reported after the video, then the multiplex passes.
TEST(StageProbe, NamesTheStageFromTheStreamBeingWritten) {
    TempDir dir;
    const std::string video = dir.file("clip.m2v"), audio = dir.file("clip.mp2");
    const StageProbe probe(video, audio);
    {
        OpenFile writing(video, O_WRONLY | O_CREAT);
        EXPECT_EQ(probe.stageStarting(""), "video");
        EXPECT_EQ(probe.stageStarting("video"), "video");  // a further pass
    }
    {
        OpenFile writing(audio, O_WRONLY | O_CREAT);
        EXPECT_EQ(probe.stageStarting(""), "sound");  // a job without video
    }
    OpenFile scanning(video, O_RDONLY);
    EXPECT_EQ(probe.stageStarting("video"), "sound");
    EXPECT_EQ(probe.stageStarting("sound"), "multiplex");
    EXPECT_EQ(probe.stageStarting("multiplex"), "multiplex");
}

TEST(StageProbe, RelativeNamesAreTakenFromTheCurrentFolder) {
    TempDir dir;
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const StageProbe probe("clip.m1v", "clip.mp2");
    ASSERT_EQ(::chdir("/"), 0);
    {
        OpenFile writing(dir.file("clip.m1v"), O_WRONLY | O_CREAT);
        EXPECT_EQ(probe.stageStarting("video"), "video");
    }
    ASSERT_EQ(::chdir(previous), 0);
    std::free(previous);
}

}  // namespace
}  // namespace kavelo::cli
