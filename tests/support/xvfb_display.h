// A private X server for tests that draw: starts Xvfb once per test program
// (unless KAVELO_TEST_DISPLAY names one to use) and points DISPLAY at it.
#pragma once
#include <string>

namespace kavelo::test {

// Starts the server on first use and returns its display name ("" when Xvfb
// cannot be started). The server ends with the test program.
std::string xvfbDisplay();

}  // namespace kavelo::test
