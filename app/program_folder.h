// ProgramFolder: the folder of the running program, where the libraries,
// skins, help page and settings lie.
#pragma once
#include <string>

namespace plovex {

// The folder of /proc/self/exe without a trailing slash ("/" for a program in
// the root folder), computed once.
const std::string& ProgramFolder();
// Points ProgramFolder at another folder, for hosts that embed the shell's
// windows outside the program folder (the GUI tests).
void OverrideProgramFolder(const std::string& folder);
// folder + "/" + name, without doubling the slash of the root folder.
std::string InProgramFolder(const std::string& name);

}  // namespace plovex
