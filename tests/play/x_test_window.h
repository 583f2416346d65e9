// The caller's side of the player's window tests: a window made with Xlib on
// the test's own connection, read back pixel by pixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo::test {

struct WindowFacts {
    bool exists = false;
    bool viewable = false;
    int width = 0;
    int height = 0;
    unsigned long parent = 0;
};

class TestWindow {
public:
    // A mapped top-level window; id() is 0 when there is no X server.
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    unsigned long id() const { return window_; }
    void resize(int width, int height);
    // The window's pixels as packed RGB (with the player's child window in it).
    std::vector<uint8_t> grab() const;
    // The only child window (the player's video window), or 0.
    unsigned long child() const;
    WindowFacts facts(unsigned long window) const;
    // A top-level window named title, or 0.
    unsigned long findTopLevel(const std::string& title) const;
    // The pixels of any window, as packed RGB.
    std::vector<uint8_t> grabWindow(unsigned long window) const;
    int screenWidth() const;
    int screenHeight() const;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace kavelo::test
