// The engine's one X error handler. Xlib's own handler ends the process, and a
// caller may destroy a window the engine draws into at any time: the preview,
// the still frames, the player's video window and the video sinks' own
// connections all meet errors about windows that are gone. Installed once per
// process, on first use; an error it does not take goes on to the handler that
// was there before it.
#pragma once

typedef struct _XDisplay Display;

namespace kavelo::pipeline {

// Errors on a watched connection are counted for it and never fatal. Watch a
// connection after opening it and forget it before closing it.
void watchXConnection(Display* display);
void forgetXConnection(Display* display);
// Whether errors came on the watched display since the last call.
bool takeXErrors(Display* display);

// Errors about a guarded window are never fatal on any connection (the
// engine's own windows, which go when a caller destroys its window with them).
void guardXWindow(unsigned long window);
void releaseXWindow(unsigned long window);

// Besides, a window, drawable or match error is never fatal: a sink drawing
// into a caller's window meets them on its own connection once that window is gone.

}  // namespace kavelo::pipeline
