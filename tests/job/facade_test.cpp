// The engine as a host sees it: libmorvane.so loaded by path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "morvane.h"
#include "run_command.h"
#include "temp_dir.h"

namespace {

std::string libraryPath() { return kavelo::test::binDir() + "/libmorvane.so"; }

// Loads the library once for the whole suite and keeps it loaded, so the tests share its state,
// including the instances behind the shared factories.
class Facade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves all functions at load time, so a missing one fails here with dlerror's
        // text and not in the middle of a test.
        handle = dlopen(libraryPath().c_str(), RTLD_NOW);
        ASSERT_NE(handle, nullptr) << dlerror();
    }

    template <typename T>
    static T* make(const char* factory) {
        // dlsym returns an untyped address, so the compiler cannot check that T is the class the
        // named factory really makes. A name that is not exported gives a null pointer instead of
        // a call.
        auto fn = reinterpret_cast<T* (*)()>(dlsym(handle, factory));
        return fn ? fn() : nullptr;
    }

    static void* handle;
};

void* Facade::handle = nullptr;

// A global counter, because the callback is a plain function with nowhere to carry state of its
// own. A test resets it before it counts.
int calls = 0;
bool countingCallback(int32_t, int32_t) {
    ++calls;
    return true;
}

}  // namespace

TEST_F(Facade, ExportsTheFactoriesAndTheExtraEntriesOnly) {
    // "-D" lists the dynamic symbols, which are what a host can look up. "--defined-only" leaves
    // out imported symbols, which have no address; with them, reading three words at a time would
    // fall out of step.
    const auto result = kavelo::test::runCommand({"nm", "-D", "--defined-only", libraryPath()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::set<std::string> names;
    std::istringstream lines(result.output);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        if (type != "A") names.insert(name);  // version-node symbols are not code
    const std::set<std::string> expected = {"NEW_AVICONVERTDLL",
                                            "NEW_00_AVICONVERTDLL",
                                            "NEW_MEDIACONVERTDLL",
                                            "NEW_00_MEDIACONVERTDLL",
                                            "NEW_MEDIAPLAYDLL",
                                            "NEW_00_MEDIAPLAYDLL",
                                            "NEW_MORVANE",
                                            "NEW_00_MORVANE",
                                            "MORVANE_SET_MESSAGE_SINK",
                                            "MORVANE_SET_KEEP_STREAMS",
                                            "MORVANE_SET_DIAGNOSTICS",
                                            "MORVANE_SET_AUDIO_TRACK",
                                            "MORVANE_MAKE_DISC",
                                            "MORVANE_SET_STAGE_SINK",
                                            "MORVANE_SET_REPLACE_OUTPUT",
                                            "MORVANE_SET_DIVX_QUALITY"};
    // The sets must be equal, so a helper that becomes visible by accident fails the test just as
    // a lost entry does. A new export has to be added to the list above.
    EXPECT_EQ(names, expected);
}

TEST_F(Facade, SharedFactoriesReturnOneInstanceFreshOnesNew) {
    // Asking twice must give the same pointer, for each of the four shared factories. These
    // instances are not released here, unlike the two fresh ones below.
    EXPECT_EQ(make<MorvaneEngine>("NEW_00_MORVANE"), make<MorvaneEngine>("NEW_00_MORVANE"));
    EXPECT_EQ(make<AviConvert>("NEW_00_AVICONVERTDLL"), make<AviConvert>("NEW_00_AVICONVERTDLL"));
    EXPECT_EQ(make<MediaPlay>("NEW_00_MEDIAPLAYDLL"), make<MediaPlay>("NEW_00_MEDIAPLAYDLL"));
    EXPECT_EQ(make<MediaConvert>("NEW_00_MEDIACONVERTDLL"),
              make<MediaConvert>("NEW_00_MEDIACONVERTDLL"));
    MorvaneEngine* a = make<MorvaneEngine>("NEW_MORVANE");
    MorvaneEngine* b = make<MorvaneEngine>("NEW_MORVANE");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->Initialize());
    EXPECT_TRUE(a->SelfTest());
    // Each fresh instance belongs to its caller and is given back through its own Release call.
    a->Release();
    b->Release();
}

TEST_F(Facade, UnreadableInputStartsNothing) {
    MorvaneEngine* engine = make<MorvaneEngine>("NEW_MORVANE");
    ASSERT_NE(engine, nullptr);
    kavelo::test::TempDir dir;
    // This file exists and has the right extension but no RIFF header, so it can only be refused
    // by its content. missing.avi covers the case where there is no file at all.
    kavelo::test::writeFile(dir.file("junk.avi"), "not a RIFF file at all");
    calls = 0;
    engine->SelectMpegPreset(1, 1);
    EXPECT_FALSE(engine->ConvertToMpeg(dir.file("missing.avi").c_str(), nullptr, 0,
                                       countingCallback, 7));
    EXPECT_FALSE(engine->ConvertToMpeg(dir.file("junk.avi").c_str(), dir.file("o.mpg").c_str(), 0,
                                       countingCallback, 7));
    // A refused input must not report progress even once and must not create the output file.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(kavelo::test::fileExists(dir.file("o.mpg")));
    engine->Release();
}
