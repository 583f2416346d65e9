// The player's video window: an X window of the engine's own that the video
// sink draws into. It lives as a child of the caller's window (placed over its
// client area), as a top-level window of its own when the caller gives none,
// or as a full-screen override window.
#pragma once

namespace morvane {

struct WindowSize {
    int width = 0;
    int height = 0;
};

class VideoWindow {
public:
    VideoWindow() = default;
    ~VideoWindow() { destroy(); }
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // An unmapped window; false without an X display.
    bool create(const char* title);
    void destroy();
    unsigned long id() const { return window_; }

    // Shows the window in owner when owner is a live window, else on its own
    // at the picture's size.
    void show(unsigned long owner, WindowSize picture);
    void hide();
    // Fills the owner's client area again; false when not inside a live owner.
    bool fitToOwner();
    // Full screen on or back; false when there is no window.
    bool toggleFullScreen();
    WindowSize size() const;

    // Whether id names an existing window on the display.
    static bool isWindow(unsigned long id);
    // Handles the window manager's close requests: the window is hidden.
    static void handleEvents();

private:
    void placeInOwner();
    void placeOnOwn();

    unsigned long window_ = 0;
    unsigned long owner_ = 0;
    WindowSize picture_;
    bool fullScreen_ = false;
};

}  // namespace morvane
