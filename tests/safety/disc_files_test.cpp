// kavelo-convert --disc under a hostile but fair user: stop signals and
// SIGKILL at each stage, a full disk, -y over a good disc, a file or a link
// appearing at the output, two jobs on one image, an input named as an
// output. Afterwards the old output is intact or the new one complete,
// nothing else in the folder changed and nothing is left behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

namespace fs = std::filesystem;
using Snapshot =
    std::map<std::string, std::string>;  // path in the folder: bytes, "link:" or "folder"

std::string program() { return binDir() + "/kavelo-convert"; }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Everything under folder, links as links; taken while a job runs, without
// that job's work folder.
Snapshot snapshot(const std::string& folder, bool whileRunning = false) {
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const std::string name = it->path().lexically_relative(folder).string();
        if (whileRunning && contains(name, ".work-")) continue;
        if (it->is_symlink())
            s[name] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            s[name] = "folder";
        else
            s[name] = readFile(it->path().string());
    }
    return s;
}

// The names an output of this name owns.
bool ownedBy(const std::string& output, const std::string& name) {
    const std::string stem = output.substr(0, output.rfind('.'));
    if (output.size() > 4 && output.substr(output.size() - 4) == ".cue")
        return name == output || name == stem + ".bin";
    if (output.size() > 4 && output.substr(output.size() - 4) == ".iso") return name == output;
    return name == output || name.rfind(output + "/VIDEO_TS", 0) == 0 ||
           name == output + "/AUDIO_TS";
}

void copyInto(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive);
}

// Waits until the process has taken signal (it is no longer pending).
void waitTaken(pid_t pid, int signal) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 6000; ++i) {
        std::ifstream in(status);
        std::string line;
        bool pending = false;
        while (std::getline(in, line))
            if (line.rfind("ShdPnd:", 0) == 0)
                pending = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        if (!pending) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Runs kavelo-convert; with hold, the program stops as it opens the file
// whose name holds hold, `during` runs with its pid, then the program goes on.
ProgramRun runHeld(const std::vector<std::string>& args, const std::string& hold,
                   const std::function<void(pid_t)>& during) {
    if (hold.empty()) return runProgram(program(), args);
    TempDir place;
    const std::string holdFile = place.file("hold");
    std::atomic<bool> ended{false};
    ProgramRun run;
    std::thread job([&] {
        run = runProgram(program(), args,
                         {"LD_PRELOAD=" HOLD_OPEN_LIBRARY, "KAVELO_HOLD_OPEN=" + hold,
                          "KAVELO_HOLD_FILE=" + holdFile, "ASAN_OPTIONS=verify_asan_link_order=0"});
        ended = true;
    });
    while (!ended && fileSize(holdFile) <= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) {
        during(std::stoi(readFile(holdFile)));
        ::unlink(holdFile.c_str());
    } else {
        ADD_FAILURE() << "the job never opened " << hold;
    }
    job.join();
    return run;
}

enum class Happening { None, Signal, Kill, Fill, FileAppears, LinkAppears, SecondJob };
enum class Outcome { Kept, Written };

struct Row {
    const char* what;
    const char* disc;    // dvd or vcd
    const char* output;  // o.iso, o (a DVD folder) or o.cue
    bool old;            // a good disc of another input is there first
    bool yes;
    const char* input;  // empty: the clip; else a name in the folder
    const char* extra;  // a file ("name") or folder ("name/") there first; may be empty
    Happening happening;
    const char* hold;  // the happening comes as the job opens this file for writing
    int signal;
    int exitCode;
    Outcome outcome;
    const char* says;
};

class DiscFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A private mount table, so that a full disk is a small tmpfs of our own.
        mountable_ = ::unshare(CLONE_NEWNS) == 0 &&
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!haveProgram("ffmpeg")) return;
        ASSERT_TRUE(makeClip("clip.avi", 1, 500));
        ASSERT_TRUE(makeClip("other.avi", 2, 700));
        for (const char* output : {"o.iso", "o", "o.cue"}) {
            const std::string disc = std::string(output) == "o.cue" ? "vcd" : "dvd";
            for (const char* kind : {"new", "old"}) {
                const std::string folder = fixtures().file(std::string(kind) + "-" + output);
                fs::create_directory(folder);
                const std::string input =
                    fixtures().file(kind[0] == 'n' ? "clip.avi" : "other.avi");
                ProgramRun r = runProgram(
                    program(), {"--quiet", "--disc", disc, "-o", folder + "/" + output, input});
                ASSERT_EQ(r.exitCode, 0) << r.output;
            }
        }
    }
    void SetUp() override {
        if (!haveProgram("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
    }
    static TempDir& fixtures() {
        static TempDir dir;
        return dir;
    }
    static bool makeClip(const std::string& name, int seconds, int tone) {
        clips::Clip source;
        source.picture = "testsrc";
        source.size = "176x144";
        source.seconds = std::to_string(seconds);
        source.sampleRate = 48000;
        source.tone = tone;
        source.codec = {"-c:v", "mjpeg", "-c:a", "pcm_s16le"};
        return makeClipFile(source, fixtures().file(name)).exitCode == 0;
    }
    static std::string fixture(const char* kind, const std::string& output) {
        return fixtures().file(std::string(kind) + "-" + output);
    }
    static bool mountable_;
};
bool DiscFiles::mountable_ = false;

// The output's name appears: the image, the DVD folder, or a CD's .cue (its
// .bin, moved first, then goes back).
void appear(const Row& row, const TempDir& dir) {
    const std::string output = dir.file(row.output);
    if (std::string(row.output) == "o")
        fs::create_directory(output);
    else
        writeFile(output, "appeared");
}

// What the folder must hold after the row: as before, or as before with the
// output's own names now the new disc's.
void expectOutcome(const Row& row, const Snapshot& before, const Snapshot& after,
                   const std::string& newDisc) {
    if (row.outcome == Outcome::Kept) {
        EXPECT_TRUE(after == before) << "the folder changed";
        return;
    }
    Snapshot expected;
    for (const auto& [name, bytes] : before)
        if (!ownedBy(row.output, name)) expected[name] = bytes;
    for (const auto& [name, bytes] : snapshot(newDisc)) expected[name] = bytes;
    ASSERT_EQ(after.size(), expected.size());
    // One input gives one disc, byte for byte.
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(after.count(name)) << name << " missing";
        EXPECT_TRUE(after.at(name) == bytes)
            << name << (ownedBy(row.output, name) ? " is not the new disc's" : " changed");
    }
}

TEST_F(DiscFiles, EveryHostileCaseLeavesTheOldDiscOrAWholeNewOne) {
    constexpr auto K = Outcome::Kept;
    constexpr auto W = Outcome::Written;
    using H = Happening;
    const Row rows[] = {
        // Stop signals in each stage: title video, title multiplex, authoring.
        {"SIGINT video", "dvd", "o.iso", true, true, "", "", H::Signal, ".m2v", SIGINT, 130, K, ""},
        {"SIGTERM multiplex", "dvd", "o.iso", true, true, "", "", H::Signal, ".mpg", SIGTERM, 130,
         K, ""},
        {"SIGINT authoring", "dvd", "o.iso", true, true, "", "", H::Signal, ".iso", SIGINT, 130, K,
         ""},
        {"SIGTERM authoring", "dvd", "o", true, true, "", "o/mine.txt", H::Signal, "VIDEO_TS.IFO",
         SIGTERM, 130, K, ""},
        {"SIGINT authoring", "vcd", "o.cue", true, true, "", "", H::Signal, ".bin", SIGINT, 130, K,
         ""},
        {"SIGTERM video", "vcd", "o.cue", true, true, "", "", H::Signal, ".m1v", SIGTERM, 130, K,
         ""},
        // SIGKILL, then the same job again.
        {"SIGKILL authoring", "dvd", "o.iso", true, true, "", "", H::Kill, ".iso", SIGKILL, 0, W,
         "Removed an unfinished work folder"},
        {"SIGKILL authoring", "dvd", "o", false, false, "", "", H::Kill, "VTS_01_1.VOB", SIGKILL, 0,
         W, "Removed an unfinished work folder"},
        {"SIGKILL video", "vcd", "o.cue", true, true, "", "", H::Kill, ".m1v", SIGKILL, 0, W,
         "Removed an unfinished work folder"},
        // A full disk while the image is written.
        {"full disk", "dvd", "o.iso", true, true, "", "", H::Fill, ".iso", 0, 1, K,
         "o.iso: No space left on device"},
        {"full disk", "dvd", "o", true, true, "", "o/mine.txt", H::Fill, "VTS_01_1.VOB", 0, 1, K,
         "No space left on device"},
        {"full disk", "vcd", "o.cue", true, true, "", "", H::Fill, ".bin", 0, 1, K,
         "o.bin: No space left on device"},
        // -y over a good disc; a folder keeps what is not the disc's.
        {"-y", "dvd", "o.iso", true, true, "", "", H::None, "", 0, 0, W, "Wrote "},
        {"-y", "dvd", "o", true, true, "", "o/mine.txt", H::None, "", 0, 0, W, "Wrote "},
        {"-y", "vcd", "o.cue", true, true, "", "", H::None, "", 0, 0, W, "Wrote "},
        // A file or a link appears at the output while the job runs.
        {"file appears", "dvd", "o.iso", false, false, "", "", H::FileAppears, ".iso", 0, 1, K,
         "it appeared during the job and is kept"},
        {"link appears", "dvd", "o.iso", false, false, "", "victim", H::LinkAppears, ".iso", 0, 1,
         K, "it appeared during the job and is kept"},
        {"link appears -y", "dvd", "o.iso", false, true, "", "victim", H::LinkAppears, ".iso", 0, 0,
         W, "Wrote "},
        {"cue appears", "vcd", "o.cue", false, false, "", "", H::FileAppears, ".bin", 0, 1, K,
         "it appeared during the job and is kept"},
        {"folder appears", "dvd", "o", false, false, "", "", H::FileAppears, "VIDEO_TS.IFO", 0, 1,
         K, "it appeared during the job and is kept"},
        // A second job on the same image finishes first.
        {"two jobs", "dvd", "o.iso", false, false, "", "", H::SecondJob, ".iso", 0, 1, K,
         "it appeared during the job and is kept"},
        // An input named as an output, also with -y; names taken or unfit.
        {"input .iso", "dvd", "o.iso", true, true, "o.iso", "", H::None, "", 0, 2, K,
         "is the input file"},
        {"input .bin", "vcd", "o.cue", true, true, "o.bin", "", H::None, "", 0, 2, K,
         "o.bin is both an input and an output"},
        {"input VOB", "dvd", "o", true, true, "o/VIDEO_TS/VTS_01_1.VOB", "", H::None, "", 0, 2, K,
         "in the VIDEO_TS folder the disc replaces"},
        {".bin exists", "vcd", "o.cue", false, false, "", "o.bin", H::None, "", 0, 2, K,
         "o.bin: it exists"},
        {"part exists", "vcd", "o.cue", false, false, "", "o-2.cue", H::None, "", 0, 2, K,
         "o-2.cue: it exists"},
        {"folder for file", "dvd", "o.iso", false, true, "", "o.iso/", H::None, "", 0, 1, K,
         "it is a folder"},
        {"file for folder", "dvd", "o", false, true, "", "o", H::None, "", 0, 1, K,
         "it is not a folder"},
        {"quote in name", "vcd", "q\"x.cue", false, false, "", "", H::None, "", 0, 2, K,
         "a cue sheet cannot name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + row.disc + " " + row.output);
        TempDir dir;
        if (row.happening == H::Fill) {
            if (!mountable_ || ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=16m") != 0) {
                std::cout
                    << "[ note ] no tmpfs can be mounted here: the full-disk row is skipped\n";
                continue;
            }
        }
        if (row.old) copyInto(fixture("old", row.output), dir.path());
        if (*row.extra) {
            const std::string extra = row.extra;
            if (extra.back() == '/')
                fs::create_directories(dir.file(extra));
            else
                writeFile(dir.file(extra), "not the job's");
        }
        std::vector<std::string> args{"--disc", row.disc, "-o", dir.file(row.output)};
        if (row.yes) args.insert(args.begin(), "-y");
        args.push_back(*row.input ? dir.file(row.input) : fixtures().file("clip.avi"));
        Snapshot before = snapshot(dir.path());
        const auto during = [&](pid_t pid) {
            const std::string output = dir.file(row.output);
            switch (row.happening) {
                case H::Signal:
                    ::kill(pid, row.signal);
                    waitTaken(pid, row.signal);
                    break;
                case H::Kill:
                    ::kill(pid, SIGKILL);
                    break;
                case H::Fill: {
                    std::ofstream filler(dir.file("filler"), std::ios::binary);
                    const std::string block(1 << 16, 'f');
                    while (filler.write(block.data(), block.size())) {
                    }
                    break;
                }
                case H::FileAppears:
                    appear(row, dir);
                    before = snapshot(dir.path(), true);
                    break;
                case H::LinkAppears:
                    ASSERT_EQ(::symlink("victim", output.c_str()), 0);
                    before = snapshot(dir.path(), true);
                    break;
                case H::SecondJob: {
                    ProgramRun second = runProgram(program(), args);
                    EXPECT_EQ(second.exitCode, 0) << second.output;
                    before = snapshot(dir.path(), true);
                    break;
                }
                case H::None:
                    break;
            }
        };
        ProgramRun r = runHeld(args, row.hold, during);
        if (row.happening == H::Kill) {
            EXPECT_EQ(r.exitCode, -1);
            r = runProgram(program(), args);
        }
        if (row.happening == H::Fill) ::unlink(dir.file("filler").c_str());
        EXPECT_EQ(r.exitCode, row.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, row.says)) << r.output;
        EXPECT_FALSE(contains(r.output, ".part-") ||
                     (contains(r.output, ".work-") && !contains(r.output, "Removed")))
            << "a temporary name shown: " << r.output;
        expectOutcome(row, before, snapshot(dir.path()), fixture("new", row.output));
        if (row.happening == H::Fill) ::umount2(dir.path().c_str(), MNT_DETACH);
    }
}

// A film over two CDs: the program names both cues it wrote, each cue names
// its own .bin, and a second run without -y is refused on the first part's
// name, also when the input is one of the parts.
TEST_F(DiscFiles, ASplitCdNamesEveryCueAndEveryPartIsChecked) {
    TempDir dir;
    const std::vector<std::string> split{"--disc", "vcd", "--disc-size",
                                         "680",    "-o",  dir.file("s.cue")};
    std::vector<std::string> args = split;
    args.push_back(fixtures().file("other.avi"));
    ProgramRun made = runProgram(program(), args);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_TRUE(contains(made.output, "Wrote " + dir.file("s-1.cue") + ", " + dir.file("s-2.cue")))
        << made.output;
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"s-1.bin", "s-1.cue", "s-2.bin", "s-2.cue"}));
    for (const char* part : {"s-1", "s-2"})
        EXPECT_TRUE(contains(readFile(dir.file(std::string(part) + ".cue")),
                             "FILE \"" + std::string(part) + ".bin\" BINARY"));
    const Snapshot before = snapshot(dir.path());
    ProgramRun again = runProgram(program(), args);
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(contains(again.output, "s-1.cue: it exists")) << again.output;
    args = split;
    args.insert(args.begin(), "-y");
    args.push_back(dir.file("s-2.bin"));
    ProgramRun input = runProgram(program(), args);
    EXPECT_EQ(input.exitCode, 2);
    EXPECT_TRUE(contains(input.output, "s-2.bin is both an input and an output")) << input.output;
    EXPECT_TRUE(snapshot(dir.path()) == before);
}

}  // namespace
}  // namespace kavelo::test
