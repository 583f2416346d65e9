// Helpers of the GUI tests: a program folder put together in a private
// folder, and screenshots saved under build/test-artifacts.
#pragma once
#include <QImage>
#include <string>

#include "temp_dir.h"

namespace plovex::test {

// build/bin, where plovex, libmorvane.so, the skins and the help page lie.
std::string BuildBin();
// libtessaly.so of the program folder when it has been built there, else the
// tests' stand-in.
std::string TessalyLibrary();
// The engine stand-in that lacks NEW_00_MORVANE.
std::string PartialEngineLibrary();

class TestProgramFolder {
public:
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Links build/bin/SKIN<from> as SKIN<to>.
    void LinkSkin(int from, int to);
    void LinkShippedSkins();  // SKIN0, SKIN1, SKIN2
    void LinkFile(const std::string& target, const std::string& name);
    void LinkLibraries();  // the engine and libtessaly.so
    void CopyProgram();    // plovex itself (copied: it finds its folder from its own path)
    void WriteConfig(const std::string& text);
    std::string Config() const;

private:
    kavelo::test::TempDir dir_;
};

// Saves a picture as build/test-artifacts/<name>.png.
void SaveArtifact(const QImage& image, const std::string& name);

}  // namespace plovex::test
