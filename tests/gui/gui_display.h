// The GUI tests' own X server: Xvfb on a display number nobody else uses,
// started once per test program and waited for until it takes connections.
#pragma once
#include <string>

namespace plovex::test {

// Starts the server on first use, points DISPLAY at it and returns its name
// ("" when it cannot be started). The server ends with the test program.
std::string GuiDisplay();

}  // namespace plovex::test
