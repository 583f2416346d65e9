// Folders of the build tree these tests run from.
#pragma once
#include <string>

namespace kavelo::test {

inline std::string buildDir() { return DIALOG_BUILD_DIR; }
// The program folder: programs, libraries, skins.
inline std::string programBin() { return buildDir() + "/bin"; }

}  // namespace kavelo::test
